// The home page's demonstration school, loaded through the real button into the real store.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { BASE, openSession, newAppPage, loginAsAdmin, waitForStored } from './harness.mjs';

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

test('the demonstration school loads from the home page and keeps the administrator', async () => {
  const page = await newAppPage(session);
  await page.goto(BASE);
  await loginAsAdmin(page);
  await page.getByRole('button', { name: 'Essayer avec des données de démonstration' }).click();
  await page.locator('.qv-dlg').getByRole('button', { name: 'Charger' }).click();
  const doc = await waitForStored(page, (d) => d.students?.length === 300 && d.journal?.some((e) => e.a === 'Démonstration chargée'),
    'the demonstration school');
  assert.ok(doc.users.some((u) => u.login === 'admin' && u.hash), 'the administrator keeps his password');
  assert.ok(doc.classes.length > 0 && doc.payments.length > 0 && Object.keys(doc.grades).length > 0);
  await page.reload();
  await loginAsAdmin(page);
  await page.getByText('Groupe scolaire Les Flamboyants', { exact: false }).first().waitFor();
});
