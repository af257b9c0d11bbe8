// Finance pages (dashboard, reports, expenses, cash desks) and the new year, archives and data reset.
// One pair a line: "French ⇒ English".
export default String.raw`
# The financial dashboard, reports and hub
Tableau de bord financier ⇒ Financial dashboard
Rapports financiers ⇒ Financial reports
Centre financier ⇒ Financial centre
Encaissements filtrés ⇒ Filtered collections
Par utilisateur (net) ⇒ By user (net)
Par mode de paiement (net) ⇒ By payment method (net)
À vérifier ⇒ To check
Aucun justificatif manquant. ⇒ No missing proof.
Encaissements par mode de paiement ⇒ Collections by payment method
Encaissements par classe ⇒ Collections by class
Par classe ⇒ By class
Par mode de paiement ⇒ By payment method
Par caisse et compte ⇒ By cash desk and account
Dépenses par catégorie ⇒ Expenses by category
Rémunérations ⇒ Pay
Rémunérations versées par employé ⇒ Pay paid per employee
Situation d'un mois de salaire ⇒ One month of pay
Synthèse ⇒ Summary
Résultat de la période ⇒ Result of the period
Salaires versés ⇒ Salaries paid
Élèves supprimés ou inconnus ⇒ Deleted or unknown students
Finances de l'année ⇒ The year's finances
Montant attendu ⇒ Amount expected
Montant encaissé ⇒ Amount collected
Reste à recouvrer ⇒ Still to collect
Évolution mensuelle ⇒ Month by month
Recouvrement ⇒ Collection
Aucun encaissement ⇒ No collection
recouvré ⇒ collected
remboursé ⇒ refunded
reçus annulés ⇒ cancelled receipts
bénéfice / solde ⇒ profit / balance
impayés (échus à ce jour) ⇒ unpaid (fallen due to date)
total facturé ⇒ total invoiced
total encaissé ⇒ total collected
total restant ⇒ total remaining
total des dépenses ⇒ total expenses
taux de recouvrement ⇒ collection rate
encaissements du jour ⇒ collections of the day
nombre de paiements ⇒ number of payments
dépenses du jour ⇒ expenses of the day
solde du jour ⇒ balance of the day
net encaissé ⇒ net collected
dépenses + salaires ⇒ expenses + salaries
(hors filtre classe) ⇒ (outside the class filter)
solde de caisse (net − dépenses − salaires) ⇒ cash balance (net − expenses − salaries)
paiement(s) sans justificatif ni référence. ⇒ payment(s) with neither proof nor reference.
Voir le détail dans « Journal des paiements » (bouton d'alertes). ⇒ See the detail in « Payments log » (alerts button).
=Fév ⇒ Feb
=Aoû ⇒ Aug
Tous les chiffres viennent des paiements, dépenses, salaires et comptes déjà enregistrés : ce rapport ne modifie rien. Les paiements annulés ne sont pas comptés. ⇒ Every figure comes from the payments, expenses, salaries and accounts already recorded: this report changes nothing. Cancelled payments are not counted.
versement(s) de salaire ⇒ salary payment(s)
Résultat = encaissements − dépenses − salaires versés (sur les dates de saisie, hors prêts et transferts entre comptes). ⇒ Result = collections − expenses − salaries paid (on the entry dates, loans and transfers between accounts excluded).
par rapport à la période précédente ⇒ compared with the previous period
Date de référence ⇒ Reference date
Période précédente ⇒ Previous period
Période suivante ⇒ Next period
Personnalisé ⇒ Custom
Regroupement ⇒ Grouping
Par jour ⇒ By day
Par semaine ⇒ By week
Par mois ⇒ By month
Par trimestre ⇒ By quarter
Par année scolaire ⇒ By school year
Dates invalides : la date de début doit précéder la date de fin. ⇒ Invalid dates: the start date must come before the end date.
Encaissé sur la période ⇒ Collected in the period
Dû (situation à ce jour) ⇒ Due (as of today)
Payé cumulé ⇒ Paid to date
Taux payé/dû ⇒ Paid/due rate
Solde au début ⇒ Opening balance
Solde à la fin ⇒ Closing balance
Montants versés ⇒ Amounts paid
Primes saisies ⇒ Bonuses entered
Retenues saisies ⇒ Deductions entered
Déjà versé ⇒ Already paid
Net à payer ⇒ Net to pay
Sans catégorie ⇒ No category
Non précisé ⇒ Not given
Imprimer / PDF ⇒ Print / PDF
Mois de paie ⇒ Pay month
mois de paie ⇒ pay month
(personne supprimée) ⇒ (person deleted)
Aucun compte n'est configuré (page « Caisses et comptes »). ⇒ No account is set up (page « Cash desks and accounts »).
Les montants de rémunération demandent le droit « Voir les salaires ». ⇒ Pay amounts need the right « See salaries ».
Vous n'avez pas le droit « Voir les rapports financiers ». ⇒ You do not have the right « See financial reports ».
Heures, brut et net suivent la source choisie pour chaque personne et le verrouillage de la paie, exactement comme la page « Salaires du mois ». ⇒ Hours, gross and net follow the source chosen for each person and the pay lock, exactly as the page « Salaries of the month ».
Point d'accès unique aux fonctions financières. Chaque fonction garde sa page, ses données, ses droits, ses historiques et ses exports : cette page ne fait aucun calcul et ne remplace rien. Vous ne voyez que les pages que vos droits vous permettent d'ouvrir. ⇒ One entry point to the financial functions. Each function keeps its page, its data, its rights, its histories and its exports: this page computes nothing and replaces nothing. You see only the pages your rights let you open.
Présence, emploi du temps, salaires et prêts du personnel. ⇒ Attendance, timetable, salaries and loans of the staff.
Prêts au personnel ⇒ Staff loans
Prêts et avances du personnel. ⇒ Staff loans and advances.
Suivi des impayés et préparation des tarifs. ⇒ Follow-up of unpaid fees and preparation of the rates.
Aucune fonction financière n'est accessible avec vos droits. ⇒ No financial function is open to your rights.
Élèves supprimés ⇒ Deleted students
Caisses et comptes : consulter ⇒ Cash desks and accounts: view
Caisses : ouvrir une caisse ⇒ Cash desks: open a desk
Caisses : fermer une caisse ⇒ Cash desks: close a desk
Caisses : enregistrer un mouvement ⇒ Cash desks: record a movement
Caisses : annuler un mouvement, rouvrir une session ⇒ Cash desks: cancel a movement, reopen a session
Caisses : gérer comptes et réglages ⇒ Cash desks: manage accounts and settings
Caisses : rapprocher les relevés ⇒ Cash desks: reconcile statements
# The new year, archives and data reset
Archives des années passées ⇒ Archives of past years
Nouvelle année scolaire ⇒ New school year
Passage à l'année suivante ⇒ Moving to the next year
Les élèves admis passent dans la classe supérieure (même lettre si elle existe), les ajournés redoublent, les élèves de dernière classe (sans classe supérieure) sont archivés. Les notes, présences et paiements de l'année sont effacés ; les soldes impayés sont reportés en arriérés. Une sauvegarde chiffrée et un point de restauration sont faits avant l'opération, et l'année qui se termine reste lisible dans les archives. ⇒ Students who pass move to the next class (same letter when it exists), those who fail repeat, students of the last class (with no class above) are archived. The year's marks, attendance and payments are erased; unpaid balances are carried over as arrears. An encrypted backup and a restore point are made before the operation, and the closing year stays readable in the archives.
admis en classe supérieure ⇒ moving up a class
redoublent (dont sans notes ⇒ repeat (of whom without marks
sortants (archivés) ⇒ leaving (archived)
Nouvelle année scolaire : ⇒ New school year:
Lancer le passage ⇒ Start the move
Classe actuelle ⇒ Current class
Classe suivante ⇒ Next class
sans notes (redouble par défaut) ⇒ no marks (repeats by default)
redouble ⇒ repeats
sortant ⇒ leaving
inconnu ⇒ unknown
Au passage à l'année suivante, un instantané en lecture seule (résultats, rangs, paiements et reçus, bilan) est conservé automatiquement ici avant l'effacement des notes et des paiements. Vous pouvez aussi importer une ancienne sauvegarde pour archiver une année déjà passée. Rien de ce qui est archivé ne modifie vos données actuelles. ⇒ When moving to the next year, a read-only snapshot (results, ranks, payments and receipts, totals) is kept here automatically before marks and payments are erased. You can also import an old backup to archive a past year. Nothing archived changes your current data.
Archiver l'année en cours (instantané) ⇒ Archive the current year (snapshot)
Importer une ancienne sauvegarde ⇒ Import an old backup
Aucune archive pour le moment. Elles apparaissent automatiquement au prochain passage d'année. ⇒ No archive yet. They appear automatically at the next move to a new year.
Passage d'année ⇒ Year move
Sauvegarde importée ⇒ Imported backup
Instantané manuel ⇒ Manual snapshot
Créée le ⇒ Created on
Paiements et reçus ⇒ Payments and receipts
Bilan ⇒ Totals
restait à payer ⇒ was still to pay
Archive en lecture seule ⇒ Read-only archive
Seuil d'admission ⇒ Pass mark
Affichage limité à 400 lignes : filtrez par classe. ⇒ Display limited to 400 rows: filter by class.
Rechercher (reçu, élève)… ⇒ Search (receipt, student)…
total encaissé (hors annulés) ⇒ total collected (cancelled excluded)
Passer à la nouvelle année scolaire et gérer les archives ⇒ Move to the new school year and manage the archives
Effacer ou réinitialiser les données de l'école ⇒ Erase or reset the school's data
Messages aux parents : envoyer, supprimer, préparer ⇒ Messages to parents: send, delete, prepare
Zone sensible ⇒ Sensitive zone
Ces opérations ne gardent que les comptes des utilisateurs. Elles demandent votre mot de passe et font d'abord une sauvegarde chiffrée et un point de restauration. ⇒ These operations keep only the user accounts. They ask for your password and first make an encrypted backup and a restore point.
Effacer toutes les données ⇒ Erase all data
Réinitialiser (choisir ce qui est effacé) ⇒ Reset (choose what is erased)
Réinitialiser les données ⇒ Reset the data
Choisissez ce qui doit être effacé. Les dépendances sont gérées automatiquement : par exemple, effacer les élèves efface aussi leurs notes, présences, paiements et messages. ⇒ Choose what must be erased. Dependencies are handled automatically: for example, erasing the students also erases their marks, attendance, payments and messages.
Pour confirmer, tapez REINITIALISER : ⇒ To confirm, type REINITIALISER:
Télécharger d'abord une sauvegarde ⇒ Download a backup first
Mot de passe de votre compte (confirmation) ⇒ Your account's password (confirmation)
# Expenses and purchase requests
Circuit de demande, de justificatifs et de validation. Une dépense n'est ajoutée aux dépenses officielles (tableau de bord, comptes, exports) qu'au moment de sa validation. La page « Dépenses » existante reste utilisable telle quelle. ⇒ A circuit of requests, supporting documents and validation. An expense joins the official expenses (dashboard, accounts, exports) only when it is validated. The « Expenses » page stays usable as it is.
Fonction non activée : aucune demande ne peut être créée. Activation dans l'onglet Réglages (direction). ⇒ Feature not enabled: no request can be created. Enable it in the Settings tab (management).
Fonction non activée. ⇒ Feature not enabled.
Dépenses : gérer les fournisseurs ⇒ Expenses: manage suppliers
Dépenses : valider, rejeter ou annuler une demande ⇒ Expenses: validate, reject or cancel a request
Dépenses et achats ⇒ Expenses and purchases
Nouvelle dépense ⇒ New expense
Nouvelle demande de dépense ⇒ New expense request
Nouvelle demande ⇒ New request
Tous les statuts ⇒ All statuses
Aucune demande. ⇒ No request.
Rien à valider. ⇒ Nothing to validate.
Seuls les profils autorisés à valider voient cette liste. ⇒ Only profiles allowed to validate see this list.
Aucune dépense ce mois. ⇒ No expense this month.
salaires versés ce mois ⇒ salaries paid this month
Annuler cette dépense (une ligne inverse est enregistrée) ⇒ Cancel this expense (a reversal line is recorded)
Annuler la dépense validée ⇒ Cancel the validated expense
Annuler la dépense ⇒ Cancel the expense
Annuler la demande ⇒ Cancel the request
Dépense annulée : une ligne inverse est enregistrée. ⇒ Expense cancelled: a reversal line is recorded.
Dépense enregistrée. ⇒ Expense recorded.
Libellé et montant obligatoires. ⇒ Label and amount required.
Libellé obligatoire. ⇒ Label required.
Motif (obligatoire) ⇒ Reason (required)
Lignes d'achat (facultatives) ⇒ Purchase lines (optional)
Ajouter une ligne ⇒ Add a line
Enregistrer en brouillon ⇒ Save as draft
Soumettre ⇒ Submit
Reprendre ⇒ Take over
Rejeter ⇒ Reject
Désignation ⇒ Description
Référence de facture ⇒ Invoice reference
N° de facture ou de justificatif ⇒ Invoice or receipt no.
Compte utilisé ⇒ Account used
selon le mode de paiement ⇒ according to the payment mode
Pièce justificative (image compressée à environ 200 Ko, ou PDF de 300 Ko maximum ; 3 pièces au maximum) ⇒ Supporting document (image compressed to about 200 KB, or PDF of 300 KB at most; 3 documents at most)
Les pièces augmentent la taille des sauvegardes. ⇒ Documents make backups larger.
Remplacer par rien ⇒ Replace with nothing
Pièce ajoutée. ⇒ Document added.
Pièce refusée ⇒ Document refused
Ajouter un fournisseur ⇒ Add a supplier
Nouveau fournisseur ⇒ New supplier
Modifier le fournisseur ⇒ Edit the supplier
Un fournisseur n'est jamais supprimé : il peut être désactivé. ⇒ A supplier is never deleted: it can be deactivated.
Aucun fournisseur. ⇒ No supplier.
Dépenses validées ⇒ Validated expenses
Extrait de l'historique financier (commun avec les caisses et comptes), jamais vidé. ⇒ Extract of the financial history (shared with the cash desks and accounts), never emptied.
Aucune entrée. ⇒ No entry.
Réservé à la direction. ⇒ Reserved to management.
Seuil de validation automatique (FCFA) : les demandes en dessous sont validées à la soumission (0 = jamais) ⇒ Automatic validation threshold (FCFA): requests below it are validated when submitted (0 = never)
Autoriser l'auteur à valider sa propre demande ⇒ Allow the author to validate his own request
Ajouter une catégorie (les neuf existantes sont conservées) ⇒ Add a category (the nine existing ones are kept)
La fonction est désactivée. ⇒ The feature is disabled.
La fonction est ACTIVE depuis le ⇒ The feature is ACTIVE since
Désactiver bloque la création de nouvelles demandes ; rien n'est effacé et les dépenses validées restent des dépenses normales. ⇒ Disabling blocks new requests; nothing is erased and validated expenses stay ordinary expenses.
Activer ⇒ Enable
Désactiver ⇒ Disable
Brouillon ⇒ Draft
En attente de validation ⇒ Waiting for validation
Validée ⇒ Validated
Rejetée ⇒ Rejected
Annulée ⇒ Cancelled
Historique ⇒ History
Fournisseurs ⇒ Suppliers
Fournisseur ⇒ Supplier
À valider ⇒ To validate
Demandes ⇒ Requests
# Cash desks and accounts
Caisses et comptes ⇒ Cash desks and accounts
Suivi des caisses (sessions d'ouverture et de fermeture), des comptes (espèces, banque, mobile money) et de leurs mouvements. Les soldes sont toujours calculés à partir des opérations existantes : les paiements, dépenses et salaires, leurs reçus et leurs pages ne sont ni modifiés ni remplacés. ⇒ Follow-up of the cash desks (opening and closing sessions), of the accounts (cash, bank, mobile money) and of their movements. Balances are always computed from the existing operations: payments, expenses and salaries, their receipts and their pages are neither changed nor replaced.
Fonction non activée. Elle n'a aucun effet sur l'encaissement tant qu'elle n'est pas activée dans l'onglet Réglages (assistant de mise en route avec aperçu des soldes). ⇒ Feature not enabled. It has no effect on taking payments until it is enabled in the Settings tab (start-up assistant with a preview of the balances).
Caisses et comptes : consulter ⇒ Cash desks and accounts: view
Caisses : ouvrir une caisse ⇒ Cash desks: open a desk
Caisses : fermer une caisse ⇒ Cash desks: close a desk
Caisses : enregistrer un mouvement ⇒ Cash desks: record a movement
Caisses : rapprocher les relevés ⇒ Cash desks: reconcile statements
Caisses : annuler un mouvement, rouvrir une session ⇒ Cash desks: cancel a movement, reopen a session
Caisses : gérer comptes et réglages ⇒ Cash desks: manage accounts and settings
Rapprochement ⇒ Reconciliation
Mouvements ⇒ Movements
Comptes ⇒ Accounts
Caisses ⇒ Cash desks
Solde calculé : ⇒ Computed balance:
Solde calculé ⇒ Computed balance
Solde initial (FCFA) — saisi par la Direction ⇒ Initial balance (FCFA) — entered by the management
Date du solde initial ⇒ Date of the initial balance
Solde initial ⇒ Initial balance
Aucune session ouverte. ⇒ No open session.
Session ouverte le ⇒ Session opened on
fond compté ⇒ counted float
théorique actuel ⇒ current expected amount
Dernière fermeture : ⇒ Last closing:
Ouvrir la caisse ⇒ Open the desk
Fermer la caisse ⇒ Close the desk
Fond de caisse compté (FCFA) ⇒ Counted float (FCFA)
Montant théorique : ⇒ Expected amount:
Montant compté (FCFA) ⇒ Counted amount (FCFA)
Motif de l'écart ⇒ Reason for the difference
au-dessus du seuil d'alerte ⇒ above the alert threshold
Aucune caisse. Créez un compte de type « Espèces » dans l'onglet Comptes. ⇒ No cash desk. Create an account of type « Cash » in the Accounts tab.
opération(s) depuis la date de départ n'ont pas de compte (mode de paiement non associé). Voir Réglages. ⇒ operation(s) since the start date have no account (payment mode not mapped). See Settings.
Sessions ⇒ Sessions
Théorique ⇒ Expected
Compté ⇒ Counted
Rouvrir la session ⇒ Reopen the session
La réouverture annule l'écart enregistré à la fermeture par un mouvement inverse. Rien n'est supprimé. ⇒ Reopening cancels the difference recorded at closing with a reverse movement. Nothing is deleted.
Rouvrir ⇒ Reopen
Aucune session. ⇒ No session.
Créer un compte ⇒ Create an account
Espèces (caisse) ⇒ Cash (desk)
Mobile money ⇒ Mobile money
Un compte n'est jamais supprimé : il peut être désactivé. Modifier le solde initial change le solde calculé ; la modification est notée dans l'historique. ⇒ An account is never deleted: it can be disabled. Changing the initial balance changes the computed balance; the change is noted in the history.
Détail d'un compte ⇒ Account details
Aucun compte. ⇒ No account.
Transferts, apports, retraits, frais, intérêts, écarts de caisse et ajustements. Un mouvement n'est jamais supprimé ni modifié : une erreur s'annule par un mouvement inverse. ⇒ Transfers, contributions, withdrawals, fees, interest, cash differences and adjustments. A movement is never deleted nor changed: a mistake is cancelled by a reverse movement.
Enregistrer un mouvement ⇒ Record a movement
Transfert : les deux comptes. Apport et intérêt : compte « vers ». Retrait et frais : compte « du compte ». Ajustement : un seul des deux comptes. ⇒ Transfer: both accounts. Contribution and interest: the « to » account. Withdrawal and fees: the « from » account. Adjustment: one of the two accounts only.
Du compte (sortie) ⇒ From the account (out)
Vers le compte (entrée) ⇒ To the account (in)
Référence de transaction (facultatif) ⇒ Transaction reference (optional)
Référence de transaction ⇒ Transaction reference
Transfert entre comptes ⇒ Transfer between accounts
Frais bancaires ⇒ Bank fees
Écart de caisse ⇒ Cash difference
Ajustement ⇒ Adjustment
Aucun mouvement. ⇒ No movement.
Annuler le mouvement ⇒ Cancel the movement
Un mouvement inverse sera créé ; l'original reste visible. ⇒ A reverse movement will be created; the original stays visible.
inverse ⇒ reverse
annulé ⇒ cancelled
Journal propre aux caisses et comptes : il n'est jamais vidé ni plafonné. Chaque ligne est aussi résumée dans le journal général. ⇒ The cash desks' and accounts' own log: it is never emptied nor capped. Each line is also summarised in the general journal.
Aucune entrée. ⇒ No entry.
Activez d'abord la fonction dans l'onglet Réglages. ⇒ First enable the feature in the Settings tab.
Comparez le relevé de la banque ou du mobile money avec les opérations du logiciel. Rien n'est jamais rapproché automatiquement : le logiciel suggère, vous confirmez. Les comptes en espèces se contrôlent par la clôture de caisse. ⇒ Compare the statement of the bank or of the mobile money with the operations of the software. Nothing is ever matched automatically: the software suggests, you confirm. Cash accounts are checked by closing the desk.
Aucun compte de type Banque ou Mobile money. Créez-en un dans l'onglet Comptes. ⇒ No account of type Bank or Mobile money. Create one in the Accounts tab.
Nouveau relevé ⇒ New statement
Aucun relevé. ⇒ No statement.
Solde début ⇒ Opening balance
Solde fin ⇒ Closing balance
Solde de début du relevé (FCFA) ⇒ Statement opening balance (FCFA)
Solde de fin du relevé (FCFA) ⇒ Statement closing balance (FCFA)
Créer le relevé ⇒ Create the statement
non rapprochée(s) ⇒ unmatched
Fenêtre de suggestion de date (jours, plus ou moins) ⇒ Date suggestion window (days, either side)
Enregistrer la fenêtre ⇒ Save the window
Ajouter une ligne ⇒ Add a line
Importer un fichier CSV ⇒ Import a CSV file
Importer un relevé (CSV) ⇒ Import a statement (CSV)
Clôturer le relevé ⇒ Close the statement
Rouvrir le relevé ⇒ Reopen the statement
Opérations du logiciel non rapprochées sur la période ⇒ Operations of the software not matched in the period
Aucune ligne. Ajoutez-en ou importez un fichier CSV. ⇒ No line. Add some or import a CSV file.
Non rapprochée ⇒ Unmatched
Rapprochée ⇒ Matched
Rapprocher ⇒ Match
Créer le mouvement ⇒ Create the movement
Écarter la ligne ⇒ Set the line aside
Écarter ⇒ Set aside
Défaire ⇒ Undo
Analyser ⇒ Analyse
Importer les lignes valides ⇒ Import the valid lines
Total sélectionné : ⇒ Total selected:
écart avec la ligne : ⇒ difference with the line:
Aucune opération disponible. ⇒ No operation available.
Crédit (entrée sur le compte) ⇒ Credit (into the account)
Débit (sortie du compte) ⇒ Debit (out of the account)
Montant (FCFA, positif) ⇒ Amount (FCFA, positive)
Seule la Direction peut modifier les réglages. ⇒ Only the management can change the settings.
Créer au moins un compte (onglet Comptes) ⇒ Create at least one account (Accounts tab)
Associer chaque mode de paiement à un compte ⇒ Map each payment mode to an account
Choisir la date de départ ⇒ Choose the start date
Date de départ du suivi (les opérations antérieures ne sont pas comptées) ⇒ Start date of the follow-up (earlier operations are not counted)
Compte payeur des salaires (laisser vide : les salaires restent « non affectés » jusqu'à votre choix) ⇒ Account paying the salaries (leave empty: salaries stay « unassigned » until you choose)
Seuil d'alerte d'écart de caisse (FCFA, facultatif) ⇒ Alert threshold for cash differences (FCFA, optional)
Enregistrer les réglages ⇒ Save the settings
Aperçu des soldes (avant activation) ⇒ Preview of the balances (before enabling)
Opérations sans compte ⇒ Operations without an account
Affecter à… ⇒ Assign to…
Activer ouvre l'ouverture et la fermeture des caisses. L'encaissement n'est jamais bloqué. Désactiver revient à l'état précédent sans rien effacer : comptes, sessions et mouvements sont conservés. ⇒ Enabling opens the opening and closing of the desks. Taking payments is never blocked. Disabling returns to the previous state without erasing anything: accounts, sessions and movements are kept.
La fonction est désactivée. ⇒ The feature is disabled.
`;
