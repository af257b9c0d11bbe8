// Names of the demonstration school: West-African and French, as a school office in Bamako or
// Abidjan would see them on its registers.
export const SURNAMES = [
  'KONÉ', 'TRAORÉ', 'DIARRA', 'COULIBALY', 'SANGARÉ', 'KEÏTA', 'CISSÉ', 'TOURÉ', 'DIALLO', 'CAMARA',
  'SIDIBÉ', 'DEMBÉLÉ', 'SISSOKO', 'BAGAYOKO', 'MAÏGA', 'SOW', 'BA', 'DIAKITÉ', 'DOUMBIA', 'FOFANA',
  'KANTÉ', 'OUATTARA', 'BAMBA', 'YAO', 'KOUASSI', "N'GUESSAN", 'KOUAMÉ', 'SANOGO', 'SAMAKÉ', 'GUINDO',
  'DOLO', 'TANGARA', 'BERTHÉ', 'MARIKO', 'KONATÉ', 'TOGOLA', 'MARTIN', 'DUBOIS', 'LEFÈVRE', 'MENDY',
];
export const MALE_NAMES = [
  'Moussa', 'Ibrahim', 'Amadou', 'Seydou', 'Mamadou', 'Oumar', 'Adama', 'Boubacar', 'Souleymane', 'Yacouba',
  'Lassina', 'Bakary', 'Drissa', 'Jean', 'Paul', 'Pierre', 'Ismaël', 'Cheick', 'Modibo', 'Issa',
  'Abdoulaye', 'Sékou', 'Karim', 'Youssouf', 'Koffi', 'Kouadio', 'Aboubacar', 'Mahamadou', 'Siaka', 'Emmanuel',
];
export const FEMALE_NAMES = [
  'Awa', 'Fatoumata', 'Aminata', 'Mariam', 'Kadiatou', 'Aïssata', 'Oumou', 'Salimata', 'Rokia', 'Assétou',
  'Djénéba', 'Hawa', 'Nana', 'Marie', 'Christine', 'Bintou', 'Korotoumou', 'Sitan', 'Ramatou', 'Maïmouna',
  'Adjoua', 'Akissi', 'Mariétou', 'Safiatou', 'Fanta', 'Kadidia', 'Aïcha', 'Nafissatou', 'Élise', 'Grâce',
];
export const TOWNS = ['Bamako', 'Kati', 'Ségou', 'Sikasso', 'Kayes', 'Mopti', 'Koutiala', 'Abidjan', 'Bouaké', 'Dakar', 'Ouagadougou'];
export const PROFESSIONS = ['Commerçant', 'Enseignant', 'Infirmière', 'Chauffeur', 'Fonctionnaire', 'Agriculteur', 'Couturière', 'Mécanicien', 'Comptable', 'Ménagère'];
