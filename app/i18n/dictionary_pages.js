// Phrases of the pages, menus and messages. One pair a line: "French ⇒ English".
export default String.raw`
# Days and months
Lundi ⇒ Monday
Mardi ⇒ Tuesday
Mercredi ⇒ Wednesday
Jeudi ⇒ Thursday
Vendredi ⇒ Friday
Samedi ⇒ Saturday
Dimanche ⇒ Sunday
Janvier ⇒ January
Février ⇒ February
Mars ⇒ March
Avril ⇒ April
Mai ⇒ May
Juin ⇒ June
Juillet ⇒ July
Août ⇒ August
Septembre ⇒ September
Octobre ⇒ October
Novembre ⇒ November
Décembre ⇒ December
janv. ⇒ Jan.
févr. ⇒ Feb.
avr. ⇒ Apr.
juil. ⇒ Jul.
sept. ⇒ Sept.
oct. ⇒ Oct.
nov. ⇒ Nov.
déc. ⇒ Dec.
janv ⇒ Jan
févr ⇒ Feb
déc ⇒ Dec
# Shell and menu
Tableau financier ⇒ Financial table
Vie scolaire ⇒ School life
Sauvegarder maintenant ⇒ Back up now
toute la classe ⇒ the whole class
marges « Non » ⇒ margins « None »
Format V55 ⇒ V55 format
Notes et résultats ⇒ Marks and results
Élèves et classes ⇒ Students and classes
Familles et communication ⇒ Families and communication
Tous les cycles ⇒ All cycles
Double-cliquez pour réduire ou agrandir le menu ⇒ Double-click to collapse or expand the menu
Réduire ou agrandir le menu ⇒ Collapse or expand the menu
Rechercher (Ctrl K) ⇒ Search (Ctrl K)
Mon compte ⇒ My account
Retour à la page précédente ⇒ Back to the previous page
Tableau de bord ⇒ Dashboard
Année scolaire ⇒ School year
année scolaire ⇒ school year
Bon après-midi ⇒ Good afternoon
Bonjour ⇒ Good morning
Bonsoir ⇒ Good evening
Pensez à créer la clé de récupération des mots de passe. Sans elle, un mot de passe administrateur oublié bloque l'accès ⇒ Remember to create the password recovery key. Without it, a forgotten administrator password blocks access
scolarité recouvrée ⇒ tuition collected
tout est en ordre ⇒ everything is in order
contrôles en cours ⇒ checks under way
Reste à encaisser ⇒ Still to collect
élève(s) avec un solde ⇒ student(s) with a balance
Accès rapide ⇒ Quick access
Inscriptions (élèves) ⇒ Enrolments (students)
Journal des paiements ⇒ Payments log
Présence des élèves ⇒ Student attendance
Sauvegarde et restauration ⇒ Backup and restore
Pas de sauvegarde depuis plus de ⇒ No backup for more than
Toutes les rubriques ⇒ All sections
Protection de la base ⇒ Database protection
Utilisateurs et profils ⇒ Users and profiles
Droits et permissions ⇒ Rights and permissions
Journal des opérations ⇒ Operations log
Audit du journal ⇒ Log audit
Intégrité & Cohérence ⇒ Integrity & consistency
Intégrité et cohérence ⇒ Integrity and consistency
Position du logo et du cachet ⇒ Logo and stamp position
Journal détaillé ⇒ Detailed log
Matières et coefficients ⇒ Subjects and coefficients
Dossiers des élèves ⇒ Student files
Dossiers à compléter ⇒ Files to complete
Dossiers incomplets ⇒ Incomplete files
Présences par séance ⇒ Attendance by lesson
Emploi du temps ⇒ Timetable
Personnel et enseignants ⇒ Staff and teachers
Fiche de vérification des notes ⇒ Mark checking sheet
Messages aux parents ⇒ Messages to parents
Options du bulletin ⇒ Report card options
Proclamations et palmarès ⇒ Proclamations and honour lists
Fiches récapitulatives ⇒ Summary sheets
Relevé annuel ⇒ Annual statement
Échéancier individuel ⇒ Individual schedule
Tarifs par classe et par année ⇒ Fees by class and year
Modalités de paiement ⇒ Payment terms
Échéances et alertes ⇒ Due dates and alerts
Élèves débiteurs et recouvrement ⇒ Debtor students and collection
Élèves débiteurs ⇒ Debtor students
Relances (liste simple) ⇒ Reminders (simple list)
Paiement par famille ⇒ Payment by family
Frais de scolarité ⇒ Tuition fees
Encaissements par mois ⇒ Collections by month
Notes et bulletins ⇒ Marks and report cards
Devoirs du mois ⇒ Monthly tests
Devoirs mensuels ⇒ Monthly tests
Devoir du mois ⇒ Monthly test
Composition du mois ⇒ Monthly exam
Évaluation du mois ⇒ Monthly assessment
Fiche de notes ⇒ Mark sheet
Notes du trimestre ⇒ Term marks
Vider des notes ⇒ Clear marks
Dernière page ⇒ Last page
Première page ⇒ First page
Page précédente ⇒ Previous page
Page suivante ⇒ Next page
Lignes par page ⇒ Rows per page
par page ⇒ per page
Prénoms et nom ⇒ First names and surname
Présences élèves ⇒ Student attendance
total des points / total des barèmes ⇒ total points / total of scales
Ajoute les matières du programme du ⇒ Adds the curriculum subjects of the
Attribuer les matières du ⇒ Assign the subjects of the
Filles / Garçons ⇒ Girls / Boys
Filles / garçons ⇒ Girls / boys
Garçons / filles ⇒ Boys / girls
le titulaire est l'enseignant unique de la classe. Il enseigne toutes les matières, les retrouve sur son téléphone et saisit des devoirs qu'il nomme lui-même, avec le barème de son choix ⇒ the form teacher is the class's only teacher. He teaches every subject, finds them on his telephone and enters tests that he names himself, on the scale of his choice
note du trimestre ⇒ term mark
cycle aux classes de ⇒ cycle to the classes of
Nouvelle classe ⇒ New class
Rechercher un élève ⇒ Search for a student
inscriptions, notes, documents, paiements ⇒ enrolments, marks, documents, payments
Afficher / imprimer ⇒ Show / print
n° d'extrait, année de l'extrait, prénoms du père, prénoms de la mère, nom de la mère, résidence, année de recrutement, école de recrutement, école de l'année dernière, année d'entrée en ⇒ certificate no., certificate year, father's first names, mother's first names, mother's surname, residence, year of recruitment, school of recruitment, last year's school, year of entry into
n° d'extrait, année de l'extrait, prénoms du père, prénoms de la mère, nom de la mère, résidence, année de recrutement, école de recrutement, école de l'année dernière ⇒ certificate no., certificate year, father's first names, mother's first names, mother's surname, residence, year of recruitment, school of recruitment, last year's school
par empreinte, aucune altération détectée ⇒ by fingerprint, no tampering found
Nouveau paiement ⇒ New payment
Imprimer la liste ⇒ Print the list
Annuler ce paiement en cas d'erreur ⇒ Cancel this payment in case of error
Au clavier ⇒ With the keyboard
Aucun enregistrement ne correspond aux critères actuels ⇒ No record matches the current criteria
Aucun message en attente ⇒ No message waiting
Aucun message pour ces critères ⇒ No message for these criteria
Ce mois ⇒ This month
Classes attribuées ⇒ Assigned classes
Cochez des élèves ⇒ Tick students
Cochée dans la fiche ⇒ Ticked in the record
Code d'installation de ce poste ⇒ Installation code of this workstation
Créer ma clé de récupération ⇒ Create my recovery key
Date de référence ⇒ Reference date
Droits par profil ⇒ Rights by profile
Dès qu'une note de devoir est saisie, un message ⇒ As soon as a test mark is entered, a message
Effacer le jour ⇒ Clear the day
Effectif de la classe ⇒ Class size
Enseignant lié ⇒ Linked teacher
Erreur de montant ⇒ Amount error
Inscription / réinscription ⇒ Enrolment / re-enrolment
J justifié ⇒ J justified
L'enseignant ne saisit que les notes des classes qui lui sont attribuées ⇒ The teacher enters marks only for the classes assigned to him
Logo de l'école ⇒ School logo
Moy. gén ⇒ Overall avg
Moyenne d'une matière ⇒ Subject average
Moyenne de la classe par matière ⇒ Class average by subject
Moyenne de la classe ⇒ Class average
Nom, matricule, n° de reçu, montant, référence ⇒ Name, registration no., receipt no., amount, reference
Note de devoir du ⇒ Test mark of
Notes de devoirs et absences communiquées aux parents ⇒ Test marks and absences communicated to parents
Nouvelle famille ⇒ New family
Par classe et période ⇒ By class and period
Par classe ⇒ By class
Par enseignant ⇒ By teacher
Par matière ⇒ By subject
Préparer automatiquement le message à chaque note de devoir saisie ⇒ Prepare the message automatically for each test mark entered
Préparer automatiquement un message à chaque absence ou retard d'élève marqué dans les présences ⇒ Prepare a message automatically for each student absence or lateness marked in attendance
R retard ⇒ R late
Rechercher un paiement ⇒ Search for a payment
Rembourser tout ou partie de ce paiement ⇒ Refund all or part of this payment
Sauvegarde automatique et rappels ⇒ Automatic backup and reminders
Sauvegarde automatique ⇒ Automatic backup
Seules les absences et retards se marquent ⇒ Only absences and late arrivals are marked
Tableau récapitulatif ⇒ Summary table
Taux de réussite ⇒ Pass rate
taux de réussite ⇒ pass rate
Toutes les classes ⇒ All classes
ajoutez-le dans Paramètres ⇒ add it in Settings
aucune modification ⇒ no change
cliquez une case ⇒ click a cell
de chaque mois ⇒ of each month
est préparé pour la famille. Les notes d'un même élève saisies le même jour sont regroupées en un seul message ⇒ is prepared for the family. A student's marks entered on the same day are grouped into one message
finance, salaires, présence du personnel ⇒ finance, salaries, staff attendance
flèches pour se déplacer, X, R ou J pour marquer, P ou Suppr pour effacer ⇒ arrows to move, X, R or J to mark, P or Del to clear
image à fond transparent de préférence ⇒ preferably an image with a transparent background
jours ou moins ⇒ days or less
liste simple ⇒ simple list
opération distincte, plafonnée au montant encaissé ⇒ a separate operation, capped at the amount collected
ouvre votre messagerie avec le texte prêt ⇒ opens your messaging application with the text ready
par comptable ⇒ by the accountant
pour afficher les actions groupées ⇒ to show the group actions
pour un fichier de réinitialisation de l'éditeur ⇒ for a reset file from the publisher
saisie des notes et présences de ses classes ⇒ entry of marks and attendance of his classes
si le mot de passe administrateur est oublié, seule une réinitialisation signée par l'éditeur permettra de rentrer ⇒ if the administrator password is forgotten, only a reset signed by the publisher will let you back in
tout sauf utilisateurs ⇒ everything except users
une note corrigée remplace l'ancienne tant que le message n'est pas envoyé. Une absence ou un retard marqué dans les présences prépare aussi un message. Rien n'est envoyé automatiquement ⇒ a corrected mark replaces the old one as long as the message has not been sent. An absence or lateness marked in attendance also prepares a message. Nothing is sent automatically
À envoyer ⇒ To send
à envoyer ⇒ to send
à voir ⇒ to see
Colonnes à imprimer ⇒ Columns to print
Aucune clé de récupération ⇒ No recovery key
tous les droits ⇒ all rights
intègre ⇒ intact
pas d'accès. Le Secrétariat garde ses droits actuels ⇒ no access. The Secretariat keeps its current rights
Nouvel employé ⇒ New employee
Nouvelle inscription ⇒ New enrolment
Envoyer le suivant ⇒ Send the next one
Modèle Excel à remplir ⇒ Excel template to fill in
Assiduité de l'école ⇒ School attendance
Disciplines de l'école ⇒ School disciplines
Alertes parents ⇒ Parent alerts
Importer depuis une image ⇒ Import from an image
Récupération des mots de passe ⇒ Password recovery
Aperçu et impression de la sélection ⇒ Preview and print the selection
Aperçu et impression ⇒ Preview and print
Tout supprimer ⇒ Delete all
catégorie obligatoire ⇒ required category
catégories obligatoires ⇒ required categories
A.E. / CAP à préciser ⇒ A.E. / CAP to be specified
Absences et retards de l'élève ⇒ The student's absences and late arrivals
Absences justifiées ⇒ Justified absences
Activer la protection ⇒ Turn protection on
Admis / non admis ⇒ Admitted / not admitted
admis / non admis ⇒ admitted / not admitted
Ajouter une tranche ⇒ Add an instalment
Analyse du ⇒ Analysis of
Analyse détaillée ⇒ Detailed analysis
Analyser contrôle les paiements, notes, comptes, classes et dossiers ⇒ Analyse checks payments, marks, accounts, classes and files
Annuler / restaurer un reçu ⇒ Cancel / restore a receipt
Aperçu et position ⇒ Preview and position
Arrondi de la moyenne de matière ⇒ Rounding of the subject average
Aucun cachet enregistré ⇒ No stamp saved
Aucun devoir ni DEF blanc pour cette classe. Cliquez sur ⇒ No test or mock DEF for this class. Click
Aucun logo enregistré ⇒ No logo saved
Aucune depuis ce poste ⇒ None from this workstation
Aucune famille. Cliquez sur ⇒ No family. Click
Aucune sauvegarde faite depuis l'installation ⇒ No backup made since installation
Avertissement si la moyenne est inférieure à ⇒ Warning if the average is below
Avertissement si moyenne inférieure à ⇒ Warning if average below
Avis d'impayé ⇒ Notice of unpaid balance
avis d'impayé ⇒ notice of unpaid balance
Blâme si conduite inférieure à ⇒ Reprimand if conduct below
Blâme si la note de conduite est inférieure à ⇒ Reprimand if the conduct mark is below
CAP imprimé ⇒ CAP printed
Cases Avertissement / Encouragement / Félicitation / Blâme ⇒ Boxes Warning / Encouragement / Congratulations / Reprimand
Ce poste / réseau local ⇒ This workstation / local network
Ce rapport ne contient aucune donnée d'élève, de note ni de finance. Il n'est envoyé nulle part ⇒ This report holds no student, mark or finance data. It is sent nowhere
Changer le mot de passe des sauvegardes ⇒ Change the backup password
Chaque fiche donne les notes de la classe pour une évaluation ⇒ Each sheet gives the class's marks for one assessment
Chaque ligne porte une empreinte SHA ⇒ Each line carries a SHA fingerprint
Chaque mensualité ⇒ Each monthly instalment
Chaque permission est vérifiée dans la logique métier ⇒ Each permission is checked in the business logic
Chercher une famille ou un enfant ⇒ Search for a family or a child
Choisissez ce qui s'affiche sur les bulletins ⇒ Choose what the report cards show
Choisissez un enseignant dans la matière seulement s'il est différent. En ⇒ Choose a teacher in the subject only if he is different. In
Choisissez un profil modèle dans ⇒ Choose a model profile in
Choisissez un type de document et ouvrez son aperçu ⇒ Choose a document type and open its preview
Choisissez un élève pour voir et modifier son échéancier ⇒ Choose a student to see and edit his schedule
Classes doublées ⇒ Classes repeated
Classes et matières ⇒ Classes and subjects
Comparatif des classes ⇒ Class comparison
Composition notée sur ⇒ Exam marked out of
Configurer / voir l'état ⇒ Configure / see the status
Copie chiffrée sur le disque à chaque série de modifications, puis envoi automatique vers le cloud dès que la connexion revient ⇒ Encrypted copy on disk after each series of changes, then automatic upload to the cloud as soon as the connection returns
Copier vers d'autres classes ⇒ Copy to other classes
Couleur de l'en-tête ⇒ Header colour
Couleur du bulletin ⇒ Report card colour
Créer un utilisateur ⇒ Create a user
Créer une modalité ⇒ Create payment terms
Créer une sauvegarde ⇒ Create a backup
Date limite dépassée ⇒ Deadline passed
Date, utilisateur, action, module, objet, ancienne et nouvelle valeur, installation, résultat, empreinte ⇒ Date, user, action, module, object, old and new value, installation, result, fingerprint
Dernière sauvegarde manuelle ⇒ Last manual backup
Dernière sauvegarde ⇒ Last backup
Dernière synchronisation Access ⇒ Last Access synchronisation
Dernières erreurs techniques ⇒ Latest technical errors
Des points de restauration sont pris automatiquement toutes les ⇒ Restore points are taken automatically every
Données cohérentes ⇒ Consistent data
Décision du conseil ⇒ Council decision
Définissez le tarif de chaque catégorie, pour chaque classe et chaque année scolaire. Scolarité, inscription et réinscription de l'année en cours sont aussi ceux utilisés pour les dus des élèves. Un tarif vide ⇒ Set the fee of each category, for each class and each school year. Tuition, enrolment and re-enrolment of the current year are also those used for what students owe. An empty fee
Désactiver la correction automatique à la saisie ⇒ Turn off automatic correction while typing
Effectif maximal conseillé par classe ⇒ Recommended maximum class size
Effectif par classe ⇒ Size by class
Encouragements à partir de la moyenne ⇒ Encouragement from the average
Encouragements à partir de ⇒ Encouragement from
Enregistrer en fichier ⇒ Save to a file
Enregistrer et appliquer ⇒ Save and apply
Enregistrer un paiement ⇒ Record a payment
Entrée ou ↓ passe à l'élève suivant. La moyenne ⇒ Enter or ↓ goes to the next student. The average
Exception pour un élève ⇒ Exception for a student
Exceptions par utilisateur ⇒ Exceptions by user
Fiche d'un élève ⇒ A student's record
Fiche de saisie vierge ⇒ Blank entry sheet
Filigrane des bulletins et relevés ⇒ Watermark of report cards and statements
Formule actuellement utilisée ⇒ Formula currently used
Formule personnalisée des moyennes ⇒ Custom average formula
Frais exceptionnels ⇒ Exceptional fees
Félicitations à partir de la moyenne ⇒ Congratulations from the average
Félicitations à partir de ⇒ Congratulations from
Glisser pour changer l'ordre ⇒ Drag to change the order
Générer pour toute la liste ⇒ Generate for the whole list
Identité de l'école ⇒ School identity
Identité et en-tête ⇒ Identity and header
Ils restent dans ce navigateur ⇒ They stay in this browser
Impayés seulement ⇒ Unpaid only
Inscrire un élève ⇒ Enrol a student
Intégrité du journal ⇒ Log integrity
Jour non ouvrable ⇒ Non-working day
Journal d'audit ⇒ Audit log
L'enseignant d'une matière est celui de sa discipline ⇒ A subject's teacher is the one of its discipline
La formule s'applique à toute l'école, aux classes à partir de la ⇒ The formula applies to the whole school, to classes from the
La modalité décide de l'échéancier standard ⇒ The payment terms decide the standard schedule
Le logo et le cachet sont placés automatiquement sur tous les documents. La taille réglée ici s'applique à tous les documents ⇒ The logo and the stamp are placed automatically on every document. The size set here applies to every document
Le mot de passe des sauvegardes n'est jamais enregistré sur le disque ⇒ The backup password is never stored on disk
Le retard se compte en jours depuis la plus ancienne échéance impayée ⇒ Lateness counts in days since the oldest unpaid instalment
Les devoirs et les DEF blancs sont tenus à part ⇒ Tests and mock DEFs are kept apart
Les données sont conservées dans ce navigateur, sur cet appareil. Faites une sauvegarde chaque semaine. La sauvegarde chiffrée protège les noms, notes et finances si le fichier est perdu ou volé ⇒ The data is kept in this browser, on this device. Make a backup every week. The encrypted backup protects names, marks and finances if the file is lost or stolen
Les notes hors limites ou mal saisies sont refusées avec un signal sonore. Les notes sont enregistrées automatiquement ⇒ Marks out of range or badly typed are refused with a sound. Marks are saved automatically
Les renseignements du tableau ⇒ The information of the table
Les transferts arrivés en ⇒ Transfers arrived in
Liste actuelle ⇒ Current list
Matières sur le bulletin ⇒ Subjects on the report card
Matrice par profil ⇒ Matrix by profile
Meilleure moyenne ⇒ Best average
meilleure moyenne ⇒ best average
Ministère / en-tête officiel ⇒ Ministry / official header
Modalité de l'école ⇒ School payment terms
Modalité par classe ⇒ Payment terms by class
Mode de déploiement ⇒ Deployment mode
Modifiable ligne par ligne ⇒ Editable line by line
Modèle et couleurs du bulletin ⇒ Report card model and colours
Modèle habituel ⇒ Usual model
Mois du récapitulatif ⇒ Month of the summary
Mois impayé ⇒ Unpaid month
Montant en retard ⇒ Amount overdue
Moyenne annuelle ⇒ Annual average
Moyenne d'admission ⇒ Pass average
Moyenne du premier de la classe ⇒ Average of the top student
Moyenne générale de l'élève ⇒ The student's overall average
Moyenne générale ⇒ Overall average
Moyenne la plus faible ⇒ Lowest average
Moyenne minimale pour être admis ⇒ Minimum average to pass
Nom de l'école imprimé ⇒ School name printed
Nom de l'école ⇒ School name
Nom de la modalité ⇒ Name of the payment terms
Nom des évaluations mensuelles ⇒ Name of the monthly assessments
Nom du directeur / de la directrice ⇒ Name of the head teacher
Nom ou matricule ⇒ Name or registration no.
Notification aux parents ⇒ Notification to parents
notification aux parents ⇒ notification to parents
Nouvelle évaluation ⇒ New assessment
Observation automatique du conseil ⇒ Automatic council remark
Palmarès de l'école ⇒ School honour list
Parent / Tél ⇒ Parent / Tel
Part de la scolarité ⇒ Share of tuition
Passe en classe supérieure ⇒ Moves up a class
Poids de la composition ⇒ Weight of the exam
Poids de la note de classe ⇒ Weight of the class mark
Proclamation de la classe ⇒ Class proclamation
Profils modèles ⇒ Model profiles
Proposition des maîtres ⇒ Teachers' proposal
Prénom – Nom ⇒ First name – Surname
Quand la protection est active, les données de l'école sont enregistrées chiffrées dans ce navigateur et le mot de passe de protection est demandé à chaque ouverture du logiciel ⇒ When protection is on, the school's data is stored encrypted in this browser and the protection password is asked each time the software opens
Rang de l'élève dans la classe ⇒ The student's rank in the class
Rang de l'élève par matière ⇒ The student's rank by subject
Regroupez les vrais frères et sœurs, de toutes les classes. Le logiciel calcule ce que doit la famille, répartit le versement entre les enfants et établit le reçu de chacun et celui de la famille ⇒ Group real brothers and sisters, from every class. The software works out what the family owes, splits the payment between the children and makes a receipt for each and one for the family
Relevé de situation ⇒ Account statement
relevé de situation ⇒ account statement
Restaurer une sauvegarde ⇒ Restore a backup
Reste supérieur à ⇒ Balance above
Reste à payer ⇒ Balance to pay
Récapitulatif du mois ⇒ Month summary
Réclamations avant le ⇒ Claims before
Réglages d'origine ⇒ Original settings
Réglages enregistrés pour toute l'école ⇒ Settings saved for the whole school
Répartition des moyennes ⇒ Distribution of averages
Répartition des élèves par mention ⇒ Distribution of students by grade
Répartition par mention ⇒ Distribution by grade
Résultats de l'élève ⇒ The student's results
Résultats par matière ⇒ Results by subject
Saisie des notes ⇒ Mark entry
Saisir des notes ⇒ Enter marks
Saisir les présences des élèves ⇒ Enter student attendance
Saisissez la note de classe ⇒ Enter the class mark
Samedi est un jour ouvrable ⇒ Saturday is a working day
Scolarité annuelle ⇒ Annual tuition
Scolarité répartie en ⇒ Tuition split into
Si une note manque ⇒ If a mark is missing
Statistiques de la classe ⇒ Class statistics
Stockés dans ce navigateur ⇒ Stored in this browser
Surveillant général ⇒ Senior supervisor
Séances d'absence ⇒ Lessons missed
Toute la gestion de l'école ⇒ The whole management of the school
Un rappel s'affiche à l'ouverture quand la dernière sauvegarde en fichier date de plus d'un jour ⇒ A reminder shows at opening when the last file backup is more than a day old
Un élève est EN RETARD si ce qu'il a versé est inférieur à ce qui était exigible à la date de référence. Il est À ALERTER si la prochaine date limite tombe dans ⇒ A student is LATE if what he has paid is less than what was due on the reference date. He is TO ALERT if the next deadline falls within
Une page par élève inscrit au service ⇒ One page per student enrolled in the service
Utilisateur ou identifiant ⇒ User or login
Verrouillage automatique après ⇒ Automatic lock after
Version de la base ⇒ Database version
Voir la finance ⇒ View finance
Voir les notes ⇒ View marks
Voir les utilisateurs ⇒ View users
Voir les élèves ⇒ View students
Volume des données ⇒ Data volume
Vue générale ⇒ Overview
Vérifier les conflits ⇒ Check conflicts
Vérifiez vos notes et signalez toute erreur à l'administration ⇒ Check your marks and report any error to the administration
action, détail, utilisateur ⇒ action, details, user
annuler un reçu, supprimer un élève, restaurer une sauvegarde, gérer les comptes ⇒ cancel a receipt, delete a student, restore a backup, manage accounts
avec le total, la moyenne et le rang. Total ⇒ with the total, the average and the rank. Total
avec notes ⇒ with marks
avec un solde ⇒ with a balance
bulletin Nouveau ⇒ report card New
c'est à vous de le transmettre au support si vous le souhaitez ⇒ it is up to you to pass it to support if you wish
cette classe ⇒ this class
chaque réparation est confirmée et journalisée ⇒ each repair is confirmed and logged
classes cochées ⇒ classes ticked
colonne Rang du bulletin Excellence ⇒ Rank column of the Excellence report card
composition ramenée sur ⇒ exam brought to
composition sur ⇒ exam out of
composition, note de classe, devoir du mois, devoirs ⇒ exam, class mark, monthly test, tests
consultation et mise à jour des élèves, présences, consultation des notes ⇒ viewing and updating students, attendance, viewing marks
créer, modifier, ordonner, supprimer ⇒ create, edit, order, delete
cumul de l'année, d'après les fiches de présence ⇒ year to date, from the attendance sheets
date limite dans ⇒ deadline in
dernières opérations ⇒ latest operations
deux bulletins portrait ⇒ two portrait report cards
devant le nom de l'élève ⇒ before the student's name
disponible. À l'impression ⇒ available. When printing
doit être payée au plus tard à la date limite du mois ⇒ must be paid at the latest by the month's deadline
année d'études ⇒ year of study
espace après la matière n° ⇒ space after subject no.
en bas à gauche ⇒ bottom left
en-tête bulletin ⇒ report card header
en-tête du bulletin ⇒ report card header
envoyer, supprimer, préparer ⇒ send, delete, prepare
et la composition ⇒ and the exam
heures, à la déconnexion et avant chaque remplacement des données ⇒ hours, at logout and before each replacement of the data
facturée à tous ⇒ billed to all
fiche du personnel, disciplines et classes où il intervient ⇒ staff record, disciplines and classes he teaches
garde sa règle propre ⇒ keeps its own rule
glissez le logo et le cachet à leur place, elle sera reprise sur chaque document de ce type ⇒ drag the logo and the stamp to their place, it will be used on every document of this type
il est redemandé à chaque ouverture du logiciel. Notez-le ailleurs ⇒ it is asked again each time the software opens. Write it down elsewhere
ils ne changent ni les moyennes, ni les rangs, ni les bulletins ⇒ they change neither averages, nor ranks, nor report cards
ils permettent de revenir en arrière après une erreur. Ils ne remplacent pas la sauvegarde en fichier ⇒ they let you go back after a mistake. They do not replace the file backup
inscription / frais ⇒ enrolment / fees
la date limite était le ⇒ the deadline was
la prochaine est le ⇒ the next one is on
le profil de base et les exceptions de droits ci-dessous sont appliqués d'un coup, puis modifiables utilisateur par utilisateur ⇒ the base profile and the rights exceptions below are applied at once, then editable user by user
les notes du trimestre viennent des devoirs validés ⇒ the term marks come from the validated tests
les trois trimestres côte à côte ⇒ the three terms side by side
liée à la précédente ⇒ linked to the previous one
maximum de la composition ⇒ maximum of the exam
modifier, générer, copier ⇒ edit, generate, copy
modifier, supprimer ou insérer une ligne casse la chaîne. Le journal est limité aux ⇒ editing, deleting or inserting a line breaks the chain. The log is limited to the
modèle de la liste ⇒ list model
mois, d'octobre à juin ⇒ months, from October to June
octobre à juin ⇒ October to June
moyenne annuelle, rang et décision ⇒ annual average, rank and decision
moyenne de la classe ⇒ class average
n'est proposé que pour les corrections sans risque ⇒ is offered only for safe corrections
n'ont pas payé la scolarité dans le délai ⇒ have not paid tuition on time
naissance, parents, redoublements, écoles ⇒ birth, parents, repeated years, schools
non activée ⇒ not enabled
non facturé ⇒ not billed
non marqués ⇒ not marked
non saisi ⇒ not entered
note de classe sur ⇒ class mark out of
notes de classe, composition, moyenne, notes coefficientées ⇒ class marks, exam, average, weighted marks
notes tirées des devoirs nommés par l'enseignant ⇒ marks drawn from the tests named by the teacher
opération, détail ⇒ operation, details
ouvre la liste ⇒ opens the list
par défaut ⇒ by default
par ordre de mérite ⇒ in order of merit
pas seulement masquée dans les menus. Des exceptions individuelles se règlent ci-dessous ⇒ not only hidden in the menus. Individual exceptions are set below
paysage, ou un par page ⇒ landscape, or one per page
permet de déplacer à la souris et ➖ ➕ d'ajuster la taille de ce document seulement ⇒ lets you move with the mouse and ➖ ➕ adjust the size of this document only
plus faible moyenne ⇒ lowest average
pour regrouper les enfants d'une même famille et payer en une seule fois ⇒ to group the children of one family and pay at once
protection désactivée ⇒ protection off
présences, emploi du temps, bulletins ⇒ attendance, timetable, report cards
quand la scolarité doit être payée. Les frais d'inscription et les frais obligatoires restent dus à l'inscription. Un échéancier individuel déjà enregistré pour un élève reste prioritaire ⇒ when tuition must be paid. Enrolment fees and compulsory fees remain due at enrolment. An individual schedule already saved for a student takes priority
reste total ⇒ total balance
rubrique Services et frais ⇒ Services and fees section
sans créer ni modifier les comptes ⇒ without creating or editing accounts
sans finances ni nouvelles inscriptions ⇒ without finance or new enrolments
sans finances, salaires, restauration ni paramètres ⇒ without finance, salaries, restore or settings
sans lui, un fichier de sauvegarde est illisible ⇒ without it, a backup file cannot be read
scolarité ÷ ⇒ tuition ÷
se saisissent avec ✏️ ou dans la fiche de l'élève ⇒ are entered with ✏️ or in the student's record
seule une sauvegarde en fichier protège d'une panne de l'ordinateur ⇒ only a file backup protects against a computer failure
si ce mot de passe est perdu, les données de ce poste deviennent définitivement illisibles. Un fichier de sauvegarde chiffré a son propre mot de passe, indépendant de celui-ci ⇒ if this password is lost, the data of this workstation becomes unreadable for good. An encrypted backup file has its own password, independent of this one
si les règles du CAP interdisent le redoublement ⇒ if the CAP rules forbid repeating a year
situation au ⇒ situation on
somme des notes x coefficients ⇒ sum of marks x coefficients
cycle, le titulaire de la classe enseigne toutes les matières ⇒ cycle, the form teacher teaches every subject
sur classés ⇒ out of ranked
sur un document ⇒ on a document
tickets numérotés ⇒ numbered tickets
total / somme des coefficients ⇒ total / sum of coefficients
total à recouvrer ⇒ total to collect
téléchargez-en une dans l'onglet ci-dessous ⇒ download one in the tab below
vous amène à l'écran concerné ⇒ takes you to the screen concerned
À payer en ⇒ To pay in
À relancer ⇒ To remind
À vérifier ⇒ To check
Élèves classés ⇒ Ranked students
élèves classés ⇒ ranked students
à découper. Inscrivez les élèves au service dans ⇒ to cut out. Enrol students in the service in
échéancier de l'élève ⇒ the student's schedule
édition simple ⇒ simple edition
élèves, notes, finances, personnel, sauvegarde, paramètres ⇒ students, marks, finance, staff, backup, settings
élèves, notes ⇒ students, marks
Catégories de frais ⇒ Fee categories
Générer automatiquement ⇒ Generate automatically
Aucune sauvegarde en fichier ⇒ No file backup
Aucune sauvegarde manuelle depuis plus de ⇒ No manual backup for more than
Aucune anomalie détectée ⇒ No anomaly found
Nouvelle matière ⇒ New subject
Restaurer depuis un fichier ⇒ Restore from a file
Exporter le journal ⇒ Export the log
Télécharger une sauvegarde ⇒ Download a backup
Élèves en difficulté ⇒ Students in difficulty
Voir un bulletin modèle ⇒ See a sample report card
Copier depuis une autre année ⇒ Copy from another year
Tous les bulletins de l'école ⇒ All report cards of the school
Sauvegarde chiffrée maintenant ⇒ Encrypted backup now
Sauvegarde chiffrée ⇒ Encrypted backup
En retard au ⇒ Late on
Imprimer cette partie ⇒ Print this part
Imprimer la grille ⇒ Print the grid
Imprimer par choix ⇒ Print a choice
Tickets de la classe ⇒ The class's tickets
Cette classe ⇒ This class
À alerter ⇒ To alert
Sélectionner ⇒ Select
Supprimer ⇒ Delete
Modifier ⇒ Edit
Ouvrir ⇒ Open
`;
