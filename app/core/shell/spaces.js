// Spaces (several pages under one menu entry, shown as tabs) and hubs (pages sharing a tab row).

const tabs = (text) => text.split(';').map((pair) => {
  const [id, label] = pair.split(':');
  return { id: id.trim(), label: label.trim() };
});
const aliases = (ids, target) => Object.fromEntries(ids.split(',').map((id) => [id.trim(), target]));

export const SPACES = [
  { id: 'sp_eleves', title: 'Élèves et classes', icon: '🎓',
    tabs: tabs('eleves:Élèves; dossiers:Dossiers; dossiers_incomplets:Dossiers à compléter; classes:Classes;' +
      ' matieres:Matières; listes:Listes et fiches; cartes:Cartes scolaires; attestation:Attestations;' +
      ' attestations_adm:Attestations administratives; certificats:Certificats et fiches'),
    aliases: {} },
  { id: 'sp_vie', title: 'Vie scolaire', icon: '🕒',
    tabs: tabs('presence_eleves:Présences élèves; presences_seance:Présences par séance; edt:Emploi du temps;' +
      ' cahier:Cahier de texte; calendrier:Calendrier des trimestres'),
    aliases: {} },
  { id: 'sp_notes', title: 'Notes et résultats', icon: '📝',
    tabs: tabs('notes:Notes et bulletins; releve:Relevé annuel; notes_attente:Notes à envoyer aux parents'),
    aliases: aliases('devmois, def, evaluations, resultats, bulletins, bulletins_eval, impr_eval, fverif,' +
      ' recapfiches, proclamations, mini_pub, optbul, propositions, analyses, statistiques, procnotes', 'notes') },
  { id: 'sp_examens', title: 'Examens', icon: '📄',
    tabs: tabs("disposition:Plan de salle; sujets_eval:Sujets des devoirs; listes_examen:Feuilles d'examen"),
    aliases: {} },
  // A user denied the right of the money pages does not see the space for its leftovers.
  { id: 'sp_finances', title: 'Finances', icon: '💰', right: 'finance.view',
    tabs: tabs('centre_fin:Centre financier; finance:Tableau financier; rapports:Rapports financiers;' +
      ' caisses:Caisses et comptes; paiements:Paiements; frais:Frais de scolarité;' +
      ' paiement_famille:Paiement par famille; tarifs:Tarifs; modalites:Modalités de paiement;' +
      ' echeancier:Échéanciers; echeances:Échéances et alertes; debiteurs:Élèves débiteurs; relances:Relances;' +
      ' depenses:Dépenses; depenses_achats:Dépenses et achats; tickets:Tickets cantine et transport'),
    aliases: {} },
  { id: 'sp_personnel', title: 'Personnel', icon: '👥',
    tabs: tabs('personnel:Personnel; presence_ens:Présences enseignants; pointage:Pointage des enseignants;' +
      ' pointage_heures:Heures pointées et paie; salaires:Salaires; prets:Prêts'),
    aliases: aliases('ens360, fichespers', 'personnel') },
  { id: 'sp_familles', title: 'Familles et communication', icon: '💬',
    tabs: tabs('convocations:Convocations des parents; messagerie:Messagerie parents; notifnotes:Messages aux parents;' +
      ' abs_envoi:Absences à envoyer; familles:Familles et responsables; connexion:Connexion;' +
      ' portail:Comptes élèves (local); docs_en_ligne:Documents en ligne'),
    aliases: aliases('signalements, acces_distant, accueil_portail, portail_distant, portail_familles, portail_ens',
      'connexion') },
  { id: 'sp_admin', title: 'Administration', icon: '⚙️',
    tabs: tabs('utilisateurs:Utilisateurs; droits:Droits et permissions; parametres:Paramètres; sauvegarde:Sauvegarde;' +
      ' controles:Intégrité et cohérence; protection_base:Protection de la base; diagnostic:Diagnostic (support);' +
      ' journal:Journal des opérations; journal_det:Journal détaillé; audit:Audit du journal; annee:Nouvelle année;' +
      ' archives:Archives; access:Access / Synchronisation; placement:Position du logo et du cachet'),
    aliases: { bkauto: 'sauvegarde', integrite: 'controles' } },
];

// The space a page belongs to and the tab shown as current for it, or null.
export function spaceOfPage(id) {
  for (const space of SPACES) {
    if (space.id === id) return { space, tabId: '' };
    if (space.tabs.some((t) => t.id === id)) return { space, tabId: id };
    if (space.aliases[id]) return { space, tabId: space.aliases[id] };
  }
  return null;
}

// Tabs whose page exists and that the user may see.
export function visibleTabs(space, findPage, visible) {
  return space.tabs.filter((t) => {
    const page = findPage(t.id);
    return page && visible(page);
  });
}

export function pagesInSpaces() {
  const ids = new Set();
  for (const space of SPACES) {
    for (const t of space.tabs) ids.add(t.id);
    for (const id of Object.keys(space.aliases)) ids.add(id);
  }
  return ids;
}

// Conditions on the level of the current class; with no current class every member is open.
const fromLevel7 = (n) => n >= 7;
export const NOTES_HUB = {
  entry: 'notes',
  fallback: 'devmois',
  members: [
    { id: 'evaluations', label: 'Évaluations', when: fromLevel7 },
    { id: 'devmois', label: 'Devoirs du mois' },
    { id: 'notes', label: 'Notes du trimestre', when: (n) => n < 1 || n > 6 },
    { id: 'def', label: 'DEF blanc', when: (n) => n === 9 },
    { id: 'compo6', label: 'Composition 6e année', when: (n) => n === 6 },
    { id: 'bulletins', label: 'Bulletins' },
    { id: 'bulletins_eval', label: 'Bulletins devoirs / DEF', when: fromLevel7 },
    { id: 'impr_eval', label: 'Imprimer les évaluations', when: fromLevel7 },
    { id: 'fverif', label: 'Fiche de notes' },
    { id: 'proclamations', label: 'Proclamations et palmarès' },
    { id: 'procnotes', label: 'Proclamation — récapitulatif des notes' },
    { id: 'mini_pub', label: 'Publication au portail' },
    { id: 'optbul', label: 'Options du bulletin' },
    { id: 'propositions', label: 'Passage' },
    { id: 'analyses', label: 'Analyses' },
    { id: 'statistiques', label: 'Statistiques' },
  ],
};
export const HUBS = [NOTES_HUB];

// "resultats" draws the first of these that the user may see.
export const RESULTS_MEMBERS = ['bulletins', 'fverif', 'recapfiches', 'proclamations', 'optbul', 'propositions',
  'analyses', 'statistiques'];

export function hubOfPage(id) {
  return HUBS.find((hub) => hub.members.some((m) => m.id === id)) || null;
}

export function memberOpen(member, level) {
  return !member.when || level === null || level === undefined || member.when(Number(level));
}

// Members shown in the tab row for a class LEVEL (null = no current class).
export function hubTabs(hub, level, findPage, visible) {
  return hub.members.filter((m) => {
    const page = findPage(m.id);
    return page && visible(page) && memberOpen(m, level);
  });
}

// Where a hub member whose condition fails sends the user, or "" when it may be drawn.
export function hubRedirect(id, level) {
  const hub = hubOfPage(id);
  if (!hub) return '';
  const member = hub.members.find((m) => m.id === id);
  return memberOpen(member, level) || id === hub.fallback ? '' : hub.fallback;
}

export function hubMembersOutsideMenu() {
  const ids = new Set();
  for (const hub of HUBS) for (const m of hub.members) if (m.id !== hub.entry) ids.add(m.id);
  return ids;
}
