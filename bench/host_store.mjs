// The host's 50 MB store against its floor (host/bench/store_floor.cpp), with heartbeats from a
// thread of their own while it runs; the figures of "Host: storing a 50 MB backup" in run.mjs.
import { request as httpRequest } from 'node:http';
import { Worker } from 'node:worker_threads';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { BASE, hostPageKey } from '../tests/browser/harness.mjs';
import { demoDocument } from '../app/demo/demo_school.js';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const BACKUP_BYTES = 50 * 1000 * 1000;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const now = () => performance.now();

const BEATER = `
const { parentPort, workerData } = require('node:worker_threads');
let running = true;
const beats = [];
parentPort.on('message', () => { running = false; });
(async () => {
  // The first request of a thread opens its connection and warms the client: not a beat.
  await (await fetch(workerData)).arrayBuffer();
  parentPort.postMessage('ready');
  while (running) {
    const start = performance.now();
    const r = await fetch(workerData);
    await r.arrayBuffer();
    beats.push(performance.now() - start);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  parentPort.postMessage(beats);
})();
`;

// A large body in one write through node's own HTTP client (fetch hands it over in small pieces
// and doubles the transfer); answers the status and the parsed answer.
export function postBody(url, headers, body) {
  return new Promise((resolve, reject) => {
    const req = httpRequest(url, { method: 'POST', headers: { ...headers, 'Content-Length': body.length } }, (res) => {
      const parts = [];
      res.on('data', (d) => parts.push(d));
      res.on('end', () => resolve({ status: res.statusCode, text: Buffer.concat(parts).toString('utf8') }));
      res.on('error', reject);
    });
    req.on('error', reject);
    req.end(body);
  });
}

// The store's floor (host/bench/store_floor.cpp, built with the host): the same body received
// over loopback HTTP, sealed with AES-256-GCM through OpenSSL and written with fsync.
const STORE_FLOOR = process.env.QV_STORE_FLOOR || join(root, 'build', 'host', 'orvane_store_floor');
const STORE_RUNS = 5;
async function startStoreFloor(file) {
  if (!existsSync(STORE_FLOOR)) throw new Error(`no store floor at ${STORE_FLOOR} (make build)`);
  const proc = spawn(STORE_FLOOR, [file], { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((resolve, reject) => {
    let out = '';
    proc.stdout.on('data', (d) => {
      out += d;
      const m = /port (\d+)/.exec(out);
      if (m) resolve(Number(m[1]));
    });
    proc.once('exit', (code) => reject(new Error(`store floor exited (${code})`)));
  });
  return { url: `http://127.0.0.1:${port}/`, stop: () => proc.kill() };
}

export async function hostFigures(host, { password, today }) {
  const key = await hostPageKey(host);
  const headers = { 'X-QV': '1', 'X-QV-Key': key, 'Content-Type': 'application/json' };
  const configured = await fetch(BASE + '__qv/bk/config', { method: 'POST', headers, body: JSON.stringify({ pass: password, keepLocal: 3 }) });
  if (!configured.ok) throw new Error(`backup configuration refused: ${await configured.text()}`);
  // A document text of 50 MB: the 300-student school's, repeated to the size.
  const sample = JSON.stringify(await demoDocument({ students: 300, seed: 3, today }));
  const data = sample.repeat(Math.ceil(BACKUP_BYTES / sample.length)).slice(0, BACKUP_BYTES);
  // Encoded once before the clock starts: turning the text into bytes is the client's work.
  const body = Buffer.from(JSON.stringify({ label: 'manuel', data }), 'utf8');
  const floor = await startStoreFloor(join(host.dir, 'plancher.bin'));
  try {
    return await storeRuns(floor, headers, body);
  } finally {
    floor.stop();
  }
}

async function storeRuns(floor, headers, body) {
  const ping = async () => {
    const start = now();
    const r = await fetch(BASE + '__ping');
    await r.arrayBuffer();
    return now() - start;
  };
  const idle = [];
  for (let k = 0; k < 20; k++) idle.push(await ping());
  const stores = [];
  const floors = [];
  const beats = [];
  for (let k = 0; k < STORE_RUNS; k++) {
    // The floor takes its turn beside each store, so that both meet the same load of the machine.
    const floorStart = now();
    const floorAnswer = await postBody(floor.url, headers, body);
    floors.push(now() - floorStart);
    if (!JSON.parse(floorAnswer.text).ok) throw new Error(`store floor failed: ${floorAnswer.text}`);
    // The heartbeats go from a thread of their own, so that sending the body here cannot delay them.
    const beater = new Worker(BEATER, { eval: true, workerData: BASE + '__ping' });
    await new Promise((resolve) => beater.once('message', resolve));
    const start = now();
    const answer = await postBody(BASE + '__qv/bk/save', headers, body);
    const result = JSON.parse(answer.text);
    stores.push(now() - start);
    beater.postMessage('stop');
    beats.push(...await new Promise((resolve) => beater.once('message', resolve)));
    await beater.terminate();
    if (!result.ok) throw new Error(`backup store refused: ${JSON.stringify(result)}`);
  }
  return { store: median(stores), floor: median(floors), stores, floors, beatMax: Math.max(...beats), beatMedian: median(beats), idle: median(idle), beats: beats.length };
}
