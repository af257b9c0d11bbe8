// Page "centre_fin", "Centre financier": links to the finance pages the user may open, by
// section. It computes nothing and replaces no page.
import { pageVisible } from '../core/accounts/session.js';
import { registerPage, findPage } from '../core/shell/registry.js';
import { navigateTo } from '../core/shell/navigation.js';
import { el } from '../core/ui/dom.js';

export const HUB_SECTIONS = [
  ['Encaissements', 'Paiements des familles, reçus et suivi des échéances.', [
    ['paiements', 'Journal des paiements, reçus, annulations et exports.'], ['paiement_famille', 'Enregistrer un paiement pour une famille.'],
    ['echeances', 'Échéances à venir et en retard.'], ['echeancier', 'Échéancier de chaque élève.'], ['tickets', 'Tickets et billets.']]],
  ['Dépenses', "Dépenses de l'établissement.", [
    ['depenses', 'Saisie et liste des dépenses du mois.'], ['depenses_achats', 'Demandes de dépenses, validation, fournisseurs et justificatifs.']]],
  ['Personnel et salaires', 'Présence, emploi du temps, salaires et prêts du personnel.', [
    ['presence_ens', 'Présence des enseignants.'], ['edt', 'Emploi du temps.'], ['salaires', 'Calcul et paiement des salaires.'],
    ['prets', 'Prêts et avances du personnel.'], ['personnel', 'Fiches du personnel.']]],
  ['Débiteurs et recouvrement', 'Suivi des impayés et préparation des tarifs.', [
    ['debiteurs', 'Liste des débiteurs.'], ['relances', 'Relances aux familles.'], ['tarifs', 'Tarifs par classe.'],
    ['frais', 'Frais de scolarité.'], ['modalites', 'Modalités de paiement.']]],
  ['Suivi et contrôle', 'Tableau de bord et traces des opérations.', [
    ['caisses', 'Caisses, comptes et mouvements.'],
    ['rapports', 'Rapports financiers : par jour, semaine, mois, trimestre, année ; par classe, mode, compte, catégorie, employé ; impression et Excel.'],
    ['finance', 'Tableau de bord financier.'], ['journal', 'Journal des opérations.'], ['audit', 'Audit.'], ['integrite', "Contrôle d'intégrité."]]],
];

export function drawHub(view) {
  const cards = [];
  for (const [title, description, pages] of HUB_SECTIONS) {
    const open = pages.map(([id, text]) => [findPage(id), text]).filter(([page]) => page && pageVisible(page));
    if (!open.length) continue;
    cards.push(el('section', { className: 'qv-sh-card qv-hub-card' }, el('h2', null, title), el('p', { className: 'qv-sh-muted' }, description),
      el('div', { className: 'qv-hub-links' }, open.map(([page, text]) => el('button', {
        type: 'button', className: 'qv-hub-link', dataset: { page: page.id }, onclick: () => navigateTo(page.id),
      }, el('span', { className: 'qv-hub-icon', attrs: { 'aria-hidden': 'true' } }, page.icon || '•'),
      el('span', null, el('strong', null, page.title), el('small', null, text)))))));
  }
  view.append(el('p', { className: 'qv-hub-intro' }, "Point d'accès unique aux fonctions financières. Chaque fonction garde sa page, ses données, ses droits, ses historiques et ses exports : cette page ne fait aucun calcul et ne remplace rien. Vous ne voyez que les pages que vos droits vous permettent d'ouvrir."),
  ...(cards.length ? cards : [el('p', { className: 'qv-sh-card' }, "Aucune fonction financière n'est accessible avec vos droits.")]));
}

registerPage({ id: 'centre_fin', title: 'Centre financier', icon: '🧭', group: 'Finance', roles: 'ADC', render: drawHub });
