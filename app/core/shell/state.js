// Interface state shared by every page of the tab, and the workstation preferences of the shell.

// Per tab, never saved: current class, current period, open tab of tabbed pages, scroll positions.
export const uiState = { classId: '', period: '', tabs: {}, scroll: {} };

// Preferences are a comfort: when local storage is refused the shell keeps its defaults.
export function readPref(key, fallback = '') {
  try {
    const value = localStorage.getItem(key);
    return value === null ? fallback : value;
  } catch {
    return fallback;
  }
}

export function writePref(key, value) {
  try {
    localStorage.setItem(key, String(value));
    return true;
  } catch {
    return false;
  }
}

export function readJsonPref(key, fallback) {
  try {
    const value = JSON.parse(readPref(key, 'null'));
    return value === null ? fallback : value;
  } catch {
    return fallback;
  }
}
