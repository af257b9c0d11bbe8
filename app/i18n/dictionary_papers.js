// Attestations, cards and lists, the lesson log and the timetable import. One pair a line: "French ⇒ English".
export default String.raw`
Une seule attestation à trois modèles : tableau d'honneur (bleu), certificat de mérite (vert), félicitations et prix (bordeaux). Pour les N premiers, les élèves sont classés selon la période choisie. ⇒ One certificate in three models: honour roll (blue), certificate of merit (green), congratulations and prize (burgundy). For the top N, students are ranked by the chosen period.
Attestation (honneur, mérite, félicitations) ⇒ Certificate (honour, merit, congratulations)
Attestations : délivrer et numéroter ⇒ Certificates: issue and number
Modèles professionnels remplis avec les données du logiciel (dossier de l'élève, résultats, paiements). Rien n'est modifié dans les données ; seul le numéro d'attestation est enregistré si vous cochez le registre. ⇒ Professional models filled with the software's data (student file, results, payments). Nothing in the data is changed; only the certificate number is recorded if you tick the register.
Numéroter et inscrire au journal des opérations (sinon : numéro à remplir à la main) ⇒ Number and record in the operations log (otherwise: number filled in by hand)
Texte personnalisé (facultatif) ⇒ Custom text (optional)
Tout décocher ⇒ Untick all
Badge de récupération des enfants du Préscolaire (Petite, Moyenne et Grande section) : 8 par page A4 ⇒ Pick-up badge of the pre-school children (Small, Middle and Big section): 8 per A4 page
Badge de récupération ⇒ Pick-up badge
Format carte (85,6 × 54 mm), 10 cartes par page A4. Ajoutez les photos dans « Inscriptions ». Le logo et le cachet se déplacent à la souris (bouton « Position »). ⇒ Card format (85.6 × 54 mm), 10 cards per A4 page. Add the photos in « Enrolments ». The logo and the stamp move with the mouse (« Position » button).
Les listes de classe, la fiche d'appel vierge, la fiche de notes vierge et l'émargement des parents se trouvent dans Élèves et classes, onglet Listes et fiches. ⇒ Class lists, the blank roll-call sheet, the blank mark sheet and the parents' signature sheet are in Students and classes, tab Lists and sheets.
Liste avec colonne de signature (réunions, remise des bulletins). ⇒ List with a signature column (meetings, handing out report cards).
Numéro, matricule, nom, sexe, date de naissance, parent et téléphone. ⇒ Number, registration no., surname, sex, date of birth, parent and telephone.
Émargement / signature des parents ⇒ Parents' signature sheet
Émargement ⇒ Signature sheet
Dernières entrées du cahier de texte ⇒ Latest entries of the lesson log
Chaque enseignant renseigne le cours fait et le travail à donner pour ses matières. Les séances viennent de l'emploi du temps ; deux heures collées forment une seule séance. « Publier » rend l'entrée visible aux parents (portail des familles, si la rubrique est activée). ⇒ Each teacher records the lesson given and the work set for his subjects. Lessons come from the timetable; two consecutive hours make one lesson. « Publish » makes the entry visible to parents (families' portal, when enabled).
Aucune entrée. Cliquez sur « Nouvelle entrée ». ⇒ No entry. Click « New entry ».
Aucune matière disponible pour vous dans cette classe. ⇒ No subject available to you in this class.
Aucune matière ne vous est affectée. ⇒ No subject is assigned to you.
Nouvelle entrée ⇒ New entry
Choisissez la classe, puis le fichier PDF ou Word (.docx) de son emploi du temps : la grille est reconstituée automatiquement. Les noms des matières du fichier doivent correspondre à ceux de la classe. Vous voyez le résultat et vous confirmez avant tout changement. ⇒ Choose the class, then the PDF or Word (.docx) file of its timetable: the grid is rebuilt automatically. The subject names of the file must match those of the class. You see the result and confirm before anything changes.
Cahier de texte ⇒ Lesson log
cahier de texte ⇒ lesson log
Cartes scolaires ⇒ School cards
Carte scolaire ⇒ School card
Listes et fiches ⇒ Lists and sheets
Fiche d'appel ⇒ Roll-call sheet
Espace enseignant ⇒ Teacher's space
Documents distincts du bulletin trimestriel : ils lisent les évaluations validées (page « Évaluations ») et ne modifient aucune note ni aucune moyenne officielle. ⇒ Documents apart from the term report card: they read the validated assessments (« Assessments » page) and change no mark and no official average.
Les évaluations non validées sont imprimées avec la mention « Brouillon ». ⇒ Assessments not validated print with the mark « Draft ».
Vous pouvez corriger des valeurs dans Access puis les récupérer ici. Les mots de passe ne sont jamais envoyés ; la colonne DonneesJson conserve les champs non listés (ne la modifiez pas). ⇒ You can correct values in Access and then fetch them here. Passwords are never sent; the DonneesJson column keeps the unlisted fields (do not edit it).
Tables échangées ⇒ Tables exchanged
Restaurer l'instantané ⇒ Restore the snapshot
Récupérer depuis Access ⇒ Fetch from Access
Délier ⇒ Unlink
Envoyer vers Access ⇒ Send to Access
`;
