// Other features (first payment, etc.) add their own part to the enrolment
// form through here, so the form never imports them and they never import it.
// section = { id, render(container, ctx), check(ctx) -> '' | message,
//             apply(doc, student, ctx) -> [{action, detail}] }
// The form gives each section its own ctx, kept for the life of the form: { isNew, student (the
// edited record or null), user, today, values (the form's values, set before check), classId() }.
// The sections are drawn in the finance part of the form; apply runs for a new student only,
// inside the saving operation, right after the student is added.

const sections = [];

export function addEnrolmentSection(section) {
  if (!section || !section.id) throw new Error('Section d’inscription sans identifiant');
  const at = sections.findIndex((s) => s.id === section.id);
  if (at >= 0) sections[at] = section; else sections.push(section);
}

export function enrolmentSections() {
  return sections.slice();
}
