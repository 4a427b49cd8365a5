// Profiles as a new user meets them: a second profile protected by a PIN,
// switching to it (a wrong code first), a kids profile, the question at the
// next start and the lock-out after too many wrong codes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { screenshot, useHeadlessApp, watchErrors } from './support/harness.mjs';

const app = useHeadlessApp();

const screen = (page) => page.locator('[data-screen="profiles"]');
const heading = (page) => screen(page).locator('h1');
const toast = (page, text) => page.locator('.toast', { hasText: text });

async function typePin(page, digits) {
  await screen(page).locator('.pinpad').waitFor();
  await page.keyboard.type(digits);
  await page.keyboard.press('Enter');
}

async function openProfiles(page) {
  await page.getByRole('button', { name: 'Profils' }).click();
  await page.locator('.app[data-layout="profiles"]').waitFor();
}

async function createProfile(page, name, { kids = false } = {}) {
  await screen(page).getByRole('button', { name: 'Ajouter un profil' }).click();
  await heading(page).filter({ hasText: 'Nouveau profil' }).waitFor();
  await screen(page).getByLabel('Nom du profil').fill(name);
  if (kids) await screen(page).getByRole('switch', { name: 'Profil enfant : non' }).click();
  await screen(page).getByRole('button', { name: 'Enregistrer le profil' }).click();
  await screen(page).locator('.profile-tile', { hasText: name }).waitFor();
}

test('a second profile with a PIN, switching to it, a kids profile, the start-up gate and the lock-out', async () => {
  const page = await app.context.newPage();
  const errors = watchErrors(page);
  await page.goto(app.server.url);
  await page.locator('.app[data-layout="onboarding"]').waitFor({ timeout: 15000 });

  // One profile: "Profil principal", current, nothing else to choose.
  await openProfiles(page);
  await heading(page).filter({ hasText: 'Qui regarde ?' }).waitFor();
  assert.equal(await screen(page).locator('.profile-tile.current .profile-name').textContent(), 'Profil principal');
  await screen(page).getByRole('button', { name: 'Demander le profil au démarrage : non' }).waitFor();

  await screen(page).getByRole('button', { name: 'Ajouter un profil' }).click();
  await screen(page).locator('.profile-avatar-choice.chosen[data-avatar="star"]').waitFor();
  await screen(page).getByLabel('Nom du profil').fill('Léa');
  await screenshot(page, 'profiles-editor-new');
  await screen(page).getByRole('button', { name: 'Enregistrer le profil' }).click();
  await screen(page).locator('.profile-tile', { hasText: 'Léa' }).waitFor();

  // Protect it: manage mode, the profile, "Définir un code PIN", twice the code.
  await screen(page).getByRole('button', { name: 'Gérer les profils' }).click();
  await heading(page).filter({ hasText: 'Gérer les profils' }).waitFor();
  await screen(page).locator('.profile-tile', { hasText: 'Léa' }).click();
  await heading(page).filter({ hasText: 'Modifier le profil' }).waitFor();
  await screen(page).getByRole('button', { name: 'Définir un code PIN' }).click();
  await screen(page).locator('.pinpad-prompt', { hasText: 'Choisissez un code PIN (4 chiffres ou plus)' }).waitFor();
  await page.keyboard.type('1234');
  await screen(page).locator('.pinpad-dots[data-count="4"]').waitFor();
  await screenshot(page, 'profiles-pinpad');
  await page.keyboard.press('Enter');
  await screen(page).locator('.pinpad-prompt', { hasText: 'Entrez de nouveau le code PIN' }).waitFor();
  await typePin(page, '1234');
  await toast(page, 'Code PIN enregistré').waitFor();
  await screen(page).getByRole('button', { name: 'Changer le code PIN' }).waitFor();
  await screen(page).getByRole('button', { name: 'Annuler' }).click();
  await screen(page).getByRole('button', { name: 'Terminé' }).click();
  await screen(page).locator('.profile-tile', { hasText: 'Léa' }).locator('svg[aria-label="PIN"]').waitFor();

  // Switch to it: a wrong code is refused with a notice, the right one opens it.
  await screen(page).locator('.profile-tile', { hasText: 'Léa' }).click();
  await screen(page).locator('.pinpad-prompt', { hasText: 'Code PIN de Léa' }).waitFor();
  await typePin(page, '9999');
  await toast(page, 'Code incorrect.').waitFor();
  assert.equal(await screen(page).getAttribute('data-view'), 'pick');
  await screenshot(page, 'profiles-wrong-pin');
  await screen(page).locator('.profile-tile', { hasText: 'Léa' }).click();
  await typePin(page, '1234');
  await page.locator('.app[data-layout="onboarding"]').waitFor();
  assert.equal(await page.getByRole('button', { name: 'Profils' }).getAttribute('title'), 'Profils · Léa');

  // A kids profile cannot manage the profiles.
  await openProfiles(page);
  assert.match(await screen(page).locator('.profile-tile.current').textContent(), /Léa.*En cours/);
  await createProfile(page, 'Enfants', { kids: true });
  await screen(page).locator('.profile-tile', { hasText: 'Enfants' }).filter({ hasText: 'Enfant' }).click();
  await page.locator('.app[data-layout="onboarding"]').waitFor();
  await openProfiles(page);
  await screen(page).getByText('Profil enfant : choisissez un autre profil pour gérer les profils.').waitFor();
  assert.equal(await screen(page).getByRole('button', { name: 'Ajouter un profil' }).count(), 0);
  assert.equal(await screen(page).getByRole('button', { name: 'Gérer les profils' }).count(), 0);
  await screenshot(page, 'profiles-kids');

  // Next start: with three profiles the screen comes first, with no way around it.
  await page.reload();
  await page.locator('.app[data-layout="profiles"]').waitFor({ timeout: 15000 });
  assert.equal(await screen(page).locator('.profiles-back').count(), 0);
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('.app[data-layout="profiles"]').count(), 1);
  await screenshot(page, 'profiles-startup');

  // Five wrong codes in a row lock the codes for a while.
  for (let i = 0; i < 5; i++) {
    await screen(page).locator('.profile-tile', { hasText: 'Léa' }).click();
    await typePin(page, '0000');
    await screen(page).locator('.profile-tile').first().waitFor();
  }
  await screen(page).locator('.profile-tile', { hasText: 'Léa' }).click();
  await typePin(page, '1234');
  const wait = await toast(page, "Trop d'essais. Réessayez dans").textContent();
  assert.match(wait, /Trop d'essais\. Réessayez dans (30|29|28|27|26|25) s\./);
  await screenshot(page, 'profiles-lockout');

  assert.deepEqual(errors, []);
});
