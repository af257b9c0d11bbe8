// The document writer worker's bundle: the store's writer, told how a restore point is made (the
// backup files' own serialisation, as app/connect.js tells the page's restore points).
import { configureWorkerPoints } from './core/store/save_worker.js';
import { restorePoint } from './backup/backup_document.js';

configureWorkerPoints({ make: restorePoint });
