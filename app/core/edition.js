// What differs from one build to another: the edition it serves and its installation settings.

export const EDITION = { id: 'nouveau', label: 'Nouveau', bulModele: 'nouveau', maxEleves: 140 };
export const APP_VERSION = 'V335';
