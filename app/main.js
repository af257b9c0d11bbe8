// Entry point of the application document.
import { registerServiceWorker } from './core/service_worker.js';

function drawStartScreen(root) {
  root.replaceChildren();
  const box = document.createElement('div');
  box.className = 'qv-start';
  const title = document.createElement('h1');
  title.textContent = 'Orvane';
  const line = document.createElement('p');
  line.textContent = 'Gestion scolaire';
  box.append(title, line);
  root.append(box);
}

drawStartScreen(document.getElementById('app'));
registerServiceWorker();
