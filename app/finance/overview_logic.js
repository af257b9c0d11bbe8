// The money overview of the home page: the year's figures over every student and money record of
// the document, the collections of the last nine months, the students with a balance, and the
// tuition share of the given (current cycle's) students. The dashboard computes the same figures.
import { homePanel } from './dashboard_logic.js';

export function homeFinance(doc, students, stamp) {
  return homePanel(doc, students, stamp);
}
