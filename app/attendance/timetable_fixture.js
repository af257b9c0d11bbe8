// The small school the timetable tests share.
import { DEFAULT_PERIODES } from '../core/store/document.js';

// Two classes of the second cycle; maths taught by T1 in both, French by T2 (by discipline).
export function makeSchool() {
  return {
    classes: [{ id: 'c1', lib: '7e A', niveau: 7 }, { id: 'c2', lib: '7e B', niveau: 7 }],
    subjects: [
      { id: 'm1', classId: 'c1', lib: 'Mathématiques', groupe: 'Mathématiques', staffId: 't1', hSem: 4 },
      { id: 'f1', classId: 'c1', lib: 'Français', groupe: 'Français', hSem: 2.5 },
      { id: 'm2', classId: 'c2', lib: 'Mathématiques', groupe: 'Mathématiques', staffId: 't1', hSem: 4 },
    ],
    staff: [
      { id: 't1', nom: 'Diarra', fonction: 'Enseignant', disciplines: ['Mathématiques'] },
      { id: 't2', nom: 'Keita', fonction: 'Enseignant', disciplines: ['Français'] },
    ],
    edt: { periodes: [...DEFAULT_PERIODES], jours: [1, 2, 3, 4, 5, 6], slots: [] },
  };
}
