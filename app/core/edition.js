// What differs from one build to another: the edition it serves and its installation settings.

export const EDITION = { id: 'nouveau', label: 'Nouveau', bulModele: 'nouveau', maxEleves: 140 };
export const APP_VERSION = 'V335';

// Password of the first administrator account of a new database; its first login forces a change.
export const INITIAL_ADMIN_PASSWORD = 'admin';
