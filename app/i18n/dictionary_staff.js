// Staff presence, the time clock, salaries and loans. One pair a line: "French ⇒ English".
export default String.raw`
Présence des enseignants ⇒ Teachers' attendance
Enseignant / personnel ⇒ Teacher / staff
Heures du mois (calculées) ⇒ Hours of the month (calculated)
Jours présents ⇒ Days present
Heures prévues (EDT) ⇒ Planned hours (timetable)
Heures effectuées ⇒ Hours worked
Heures retirées ⇒ Hours removed
Effacer toutes les marques du ⇒ Clear all marks of
Exception horaire (absence d'une heure) ⇒ Hour exception (absence for one hour)
Exception horaire ⇒ Hour exception
Colonnes de totaux ajoutées à droite de la fiche imprimée (la fiche à l'écran les affiche toujours). ⇒ Total columns added on the right of the printed sheet (the sheet on screen always shows them).
Colonnes d'impression enregistrées. ⇒ Print columns saved.
Présence du personnel ⇒ Staff attendance
colonnes grisées : jour non ouvrable ⇒ greyed columns: non-working day
absence justifiée ⇒ justified absence
Tout présent (jour choisi) ⇒ All present (chosen day)
Jour choisi ⇒ Chosen day
Cochez la JOURNÉE de présence de l'enseignant : ses heures de cours du jour sont calculées automatiquement d'après l'emploi du temps. Pour une absence d'une seule heure, utilisez « ⏱ Exception horaire ». ✔ présent → R retard → X absent → J justifié. ⇒ Tick the teacher's DAY of attendance: his lesson hours of the day are calculated from the timetable. For an absence of a single hour, use « ⏱ Hour exception ». ✔ present → R late → X absent → J justified.
Décochez l'heure où l'enseignant était absent (les autres heures du jour restent comptées). ⇒ Untick the hour the teacher was absent (the day's other hours stay counted).
Aucun cours prévu pour cet enseignant ce jour-là dans l'emploi du temps. ⇒ No lesson planned for this teacher that day in the timetable.
Aucun enseignant. ⇒ No teacher.
Ajoutez d'abord le personnel. ⇒ Add the staff first.
Jours pointés ⇒ Clocked days
Récapitulatif et exports ⇒ Summary and exports
Tous les états ⇒ All states
À examiner ⇒ To examine
à examiner ⇒ to examine
Prêt à valider ⇒ Ready to validate
prêts à valider ⇒ ready to validate
Validés ⇒ Validated
validés ⇒ validated
Rejetés ⇒ Rejected
rejetés ⇒ rejected
Jour validé ⇒ Day validated
Jour rejeté ⇒ Day rejected
Décision annulée ⇒ Decision cancelled
Heures corrigées ⇒ Hours corrected
Ajustement annulé ⇒ Adjustment cancelled
Paie verrouillée ⇒ Pay locked
Paie déverrouillée ⇒ Pay unlocked
Source des heures et paie ⇒ Source of hours and pay
Source des heures ⇒ Source of hours
(proposé) ⇒ (proposed)
Comptée ⇒ Counted
Non commencée à l'heure du départ : non comptée ⇒ Not started at the departure time: not counted
Arrivée au-delà de la tolérance : à décider ⇒ Arrival beyond the tolerance: to decide
Non calculée ⇒ Not calculated
non calculées ⇒ not calculated
Retenue par la direction ⇒ Kept by the management
Retenir cette séance ⇒ Keep this lesson
Aucune séance prévue ce jour pour cet enseignant dans l'emploi du temps. ⇒ No lesson planned that day for this teacher in the timetable.
Arrivée (HH:MM) ⇒ Arrival (HH:MM)
Départ (HH:MM) ⇒ Departure (HH:MM)
Motif (obligatoire pour une correction, un rejet ou une anomalie) ⇒ Reason (required for a correction, a rejection or an anomaly)
Tolérance ⇒ Tolerance
Période de paie verrouillée : lecture seule. ⇒ Pay period locked: read-only.
période de paie verrouillée ⇒ pay period locked
Pour information ⇒ For information
Attention : les pointages ont changé depuis la validation. Les heures validées restent celles de la décision ; annulez la décision pour recalculer. ⇒ Warning: the clock events changed since the validation. The validated hours stay those of the decision; cancel the decision to recalculate.
Heures proposées ⇒ Proposed hours
Motif enregistré ⇒ Reason recorded
Corriger les heures d'arrivée ou de départ ⇒ Correct the arrival or departure times
Enregistrer la correction ⇒ Save the correction
Annuler la décision ⇒ Cancel the decision
Examen du pointage ⇒ Examining the clock events
Tous les enseignants ⇒ All teachers
Valider les ⇒ Validate the
jour(s) sans anomalie ⇒ day(s) without anomaly
Aucun pointage pour ce filtre. ⇒ No clock event for this filter.
Arrivée ⇒ Arrival
Départ ⇒ Departure
arrivées ⇒ arrivals
départs ⇒ departures
À savoir ⇒ Good to know
modifié depuis la validation ⇒ changed since the validation
Examiner ⇒ Examine
Valider en lot ⇒ Validate in a batch
Les jours « prêts à valider » (aucune anomalie) seront validés avec les heures proposées. Les jours à examiner ne sont pas touchés. Chaque validation est enregistrée dans l'historique. ⇒ Days « ready to validate » (no anomaly) will be validated with the proposed hours. Days to examine are not touched. Each validation is recorded in the history.
Pointage validé ⇒ Validated clocking
Grille de présence ⇒ Attendance grid
Jours validés ⇒ Days validated
Jours en attente ⇒ Days waiting
Heures pointées validées ⇒ Validated clocked hours
Heures de la grille ⇒ Grid hours
Heures retenues pour la paie ⇒ Hours kept for pay
Heures validées ⇒ Validated hours
Décidé par ⇒ Decided by
Édité le ⇒ Printed on
Signature de la direction ⇒ Management's signature
Récapitulatif des heures pointées ⇒ Summary of clocked hours
Excel (récapitulatif) ⇒ Excel (summary)
Excel (détail des jours) ⇒ Excel (day details)
Imprimer le détail ⇒ Print the details
Détail des jours pointés ⇒ Details of clocked days
Les heures de la grille sont celles de la page « Présence des enseignants ». Les heures retenues pour la paie suivent la source choisie pour chaque personne (onglet Paie). Les salaires fixes ne sont jamais modifiés par le pointage. ⇒ Grid hours are those of the « Teachers' attendance » page. Hours kept for pay follow the source chosen for each person (Pay tab). Fixed salaries are never changed by the time clock.
Aucune décision enregistrée. ⇒ No decision recorded.
Le calcul suit les séances de l'emploi du temps : une séance commencée avec présence établie compte en entier ; au départ anticipé, les séances commencées comptent, les autres non ; heures entières seulement ; pas de supplément pour une arrivée en avance. Un jour validé complète la grille de présence si la case est vide, sans jamais l'écraser. ⇒ The calculation follows the timetable's lessons: a lesson started with attendance established counts in full; on an early departure, the lessons started count, the others do not; whole hours only; no extra for an early arrival. A validated day fills the attendance grid when its cell is empty, never overwriting it.
Vous consultez : valider ou corriger demande le droit « Pointage : valider et corriger les heures ». ⇒ You are viewing: validating or correcting needs the right « Time clock: validate and correct hours ».
Heures pointées et paie ⇒ Clocked hours and pay
Pointages reçus ⇒ Clock events received
Signalements ⇒ Reports
Saisir un pointage ⇒ Enter a clock event
Le pointage saisi est jugé comme un pointage reçu : il reste dans l'historique, puis le jour est examiné et validé dans « Heures pointées et paie ». ⇒ A clock event entered is judged like one received: it stays in the history, then the day is examined and validated in « Clocked hours and pay ».
les 300 plus récents sont affichés ⇒ the 300 most recent are shown
pointage(s) ⇒ clock event(s)
Aucun signalement. ⇒ No report.
Jour concerné ⇒ Day concerned
Reçu le ⇒ Received on
Un signalement ne modifie aucun pointage. ⇒ A report changes no clock event.
Scans à surveiller (30 derniers jours) ⇒ Scans to watch (last 30 days)
Scans douteux ⇒ Doubtful scans
Dernier jour ⇒ Last day
À surveiller ⇒ To watch
Aucun scan marqué comme douteux sur la période. ⇒ No scan marked doubtful over the period.
Tolérance de retard (minutes) ⇒ Lateness tolerance (minutes)
Heure de fermeture (HH:MM) ⇒ Closing time (HH:MM)
Heure de fermeture ⇒ Closing time
Le QR de l'école, la position et le rayon se règlent avec le serveur du portail, qui n'est pas relié à cette installation. ⇒ The school's QR code, position and radius are set with the portal server, which is not connected to this installation.
Les enseignants pointent leur arrivée et leur départ depuis leur téléphone en scannant le QR de l'école. ⇒ Teachers clock their arrival and departure from their telephone by scanning the school's QR code.
Pointage non activé : onglet Réglages. Tant qu'il n'est pas activé, rien ne change pour les enseignants ni pour la paie. ⇒ Time clock not enabled: Settings tab. Until it is enabled, nothing changes for the teachers or the pay.
Dernière lecture du serveur ⇒ Last reading of the server
Actualiser ⇒ Refresh
Aucun serveur de portail n'est relié à cette installation : « Actualiser » ne reçoit rien. Saisissez les arrivées et départs avec « Saisir un pointage », puis examinez et validez les jours dans « Heures pointées et paie ». ⇒ No portal server is connected to this installation: « Refresh » receives nothing. Enter arrivals and departures with « Enter a clock event », then examine and validate the days in « Clocked hours and pay ».
Pointage des enseignants ⇒ Teachers' time clock
Pointage : gérer le QR, la position et la tolérance ⇒ Time clock: manage the QR code, the position and the tolerance
Pointage : corriger les heures d'arrivée et de départ ⇒ Time clock: correct arrival and departure times
Pointage : valider et corriger les heures ⇒ Time clock: validate and correct hours
Pointage : source des heures, ajustements et verrouillage de la paie ⇒ Time clock: source of hours, adjustments and pay lock
Pointage : consulter ⇒ Time clock: view
Versement ⇒ Payment
Montant versé (FCFA) ⇒ Amount paid (FCFA)
Prime exceptionnelle (FCFA) ⇒ Exceptional bonus (FCFA)
Retenue exceptionnelle (FCFA) ⇒ Exceptional deduction (FCFA)
Motif (5 caractères au moins) ⇒ Reason (5 characters at least)
Annuler le versement ⇒ Cancel the payment
Le versement reste visible, marqué annulé. ⇒ The payment stays visible, marked cancelled.
Motif de l'annulation ⇒ Reason for the cancellation
Fiches de paie ⇒ Pay slips
Reçus de paie ⇒ Pay receipts
Verser ⇒ Pay
Jours / heures ⇒ Days / hours
Brut ⇒ Gross
Indem. − retenues ⇒ Allow. − deductions
Net ⇒ Net
Masse salariale du mois ⇒ Payroll of the month
Versements de ⇒ Payments of
Prime ⇒ Bonus
Retenue ⇒ Deduction
Annulé le ⇒ Cancelled on
Retenue de prêt ⇒ Loan deduction
Reçus de paie (4/page) ⇒ Pay receipts (4/page)
Toutes les fiches de paie ⇒ All pay slips
Le salaire à l'heure est calculé automatiquement à partir de la grille « Présence des enseignants » (jours de présence × heures par jour × taux horaire). ⇒ Hourly pay is calculated from the « Teachers' attendance » grid (days present × hours per day × hourly rate).
Période verrouillée le ⇒ Period locked on
brut, heures, indemnités et retenues fixes sont figés. ⇒ gross, hours, allowances and fixed deductions are frozen.
Aucun employé. ⇒ No employee.
Aucun employé enregistré. ⇒ No employee recorded.
Salaires du mois ⇒ Salaries of the month
Verrouiller la paie de ⇒ Lock the pay of
fige, pour chaque personne, les heures, le brut, les indemnités et les retenues fixes. ⇒ freezes, for each person, the hours, the gross, the allowances and the fixed deductions.
Après verrouillage, ni le pointage, ni la grille, ni le taux, ni le salaire de base ne changent le calcul de ce mois. Les primes et retenues exceptionnelles saisies plus tard restent comptées et visibles. ⇒ Once locked, neither the time clock, the grid, the rate nor the base salary changes this month's figures. Exceptional bonuses and deductions entered later stay counted and visible.
Déverrouiller la paie ⇒ Unlock the pay
les montants seront de nouveau calculés d'après les données actuelles. L'opération est enregistrée dans l'historique. ⇒ the amounts will again be calculated from the current data. The operation is recorded in the history.
Ajuster les heures ⇒ Adjust the hours
Heures à ajouter (positif) ou à retirer (négatif), en heures entières ⇒ Hours to add (positive) or remove (negative), in whole hours
L'ajustement compte seulement pour les personnes dont la source est « pointage validé ». Il reste dans l'historique et ne peut pas être effacé, seulement annulé. ⇒ The adjustment counts only for people whose source is « validated clocking ». It stays in the history and cannot be erased, only cancelled.
Annuler l'ajustement ⇒ Cancel the adjustment
Les montants de paie demandent le droit « Voir les salaires ». ⇒ Pay amounts need the right « View salaries ».
Consultation · paie et heures pointées ⇒ Viewing · pay and clocked hours
Déverrouiller (administrateur) ⇒ Unlock (administrator)
Par défaut, les heures des enseignants payés à l'heure viennent de la grille « Présence des enseignants » (aucun changement). Choisissez « Pointage validé » pour une personne seulement quand vous voulez payer d'après les jours validés. Les salaires fixes ne sont jamais touchés. ⇒ By default, the hours of teachers paid by the hour come from the « Teachers' attendance » grid (no change). Choose « Validated clocking » for a person only when you want to pay from the validated days. Fixed salaries are never touched.
Les montants ci-dessous sont figés. ⇒ The amounts below are frozen.
Heures grille ⇒ Grid hours
Heures pointées ⇒ Clocked hours
Ajust. ⇒ Adj.
Heures retenues ⇒ Hours kept
Ajustements de ⇒ Adjustments of
Nouvelle avance ⇒ New advance
Les avances sont enregistrées ici pour le suivi. Elles ne modifient pas le calcul des salaires : pour déduire une avance, utilisez la « Retenue exceptionnelle » lors du versement du salaire. ⇒ Advances are recorded here to follow them. They do not change the salaries: to deduct an advance, use the « Exceptional deduction » when paying the salary.
Avances en cours ⇒ Advances outstanding
Remboursée ⇒ Repaid
Marquer remboursée ⇒ Mark repaid
Rouvrir ⇒ Reopen
Avances ⇒ Advances
Gérer les salaires ⇒ Manage salaries
Voir les salaires ⇒ View salaries
Prêts au personnel ⇒ Staff loans
Prêts : saisir une demande de prêt ⇒ Loans: enter a loan request
Prêts : enregistrer un remboursement ou une retenue sur salaire ⇒ Loans: record a repayment or a salary deduction
Prêts : accorder, refuser, négocier, rééchelonner, annuler et fixer les règles ⇒ Loans: grant, refuse, negotiate, reschedule, cancel and set the rules
Prêts ⇒ Loans
prêt(s) en cours ⇒ loan(s) outstanding
reste à recouvrer ⇒ still to recover
en retard ⇒ late
demande(s) à traiter ⇒ request(s) to handle
Échéances proches ⇒ Instalments due soon
Message de rappel ⇒ Reminder message
Règles d'octroi des prêts ⇒ Lending rules
Règles ⇒ Rules
Règles actuelles ⇒ Current rules
mensualité ⇒ monthly instalment
durée ⇒ duration
le net ⇒ the net
Les alertes guident la décision ; seule la Direction peut accorder malgré une alerte. Le versement de l'argent n'est pas enregistré dans les dépenses de l'école. ⇒ Alerts guide the decision; only the Management may grant despite an alert. Paying out the money is not recorded in the school's expenses.
Nouvelle demande de prêt ⇒ New loan request
Aucun prêt. Cliquez sur « Nouvelle demande de prêt ». ⇒ No loan. Click « New loan request ».
Prochaine échéance ⇒ Next instalment
Reste dû ⇒ Balance due
reste dû ⇒ balance due
Demande ⇒ Request
Accordé ⇒ Granted
Refusé ⇒ Refused
(supprimé) ⇒ (deleted)
remboursement(s) de prêt à échéance ⇒ loan repayment(s) due
Cliquez pour voir. ⇒ Click to see.
`;
