// What features add to a line of the staff register: each hook answers a button (or null) for an
// employee. Finance adds the salary advances this way, since the register imports no feature.
const actions = [];

export function addStaffAction(fn) {
  actions.push(fn);
}

export const staffActions = (staff) => actions.map((fn) => fn(staff)).filter(Boolean);
