// Old binary workbooks (.xls) are not read: the user is told how to save the file again.
import { infoDialog } from '../ui/dialogs.js';
import { isOldXls, OLD_XLS_MESSAGE, OLD_XLS_TITLE } from './xlsx_reader.js';

// True when the file was an old .xls and the user has been told; the import then stops.
export async function refuseOldXls(fileName) {
  if (!isOldXls(fileName)) return false;
  await infoDialog(OLD_XLS_MESSAGE, OLD_XLS_TITLE);
  return true;
}
