// The document writer worker's bundle: the store's writer, told how a restore point is made (the
// backup files' own serialisation, as app/connect.js tells the page's restore points) and how a
// backup is made of its copy, keeping the text of its parts from one backup to the next and
// making the bytes of the next ahead.
import { configureWorkerPoints } from './core/store/save_worker.js';
import { restorePoint } from './backup/backup_document.js';
import { runBackup, prepareBackup } from './backup/backup_job.js';
import { createTextCache, applyTracked } from './backup/backup_text_cache.js';

configureWorkerPoints({
  make: restorePoint, backup: runBackup, textCache: { create: createTextCache, apply: applyTracked, prepare: prepareBackup },
});
