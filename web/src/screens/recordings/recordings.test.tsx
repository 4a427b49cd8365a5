import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Recording } from '../../api';
import { player } from '../../player';
import { PAGE_EVENTS } from '../../store/page';
import { initialState, store } from '../../store/store';
import { installFakeTransport, settle, type FakeTransport } from '../../testing/fakeTransport';
import { DELETE_FILE_QUESTION, deleteRecording, newRule, recordingsOf, ruleLine } from './recordings';
import { RecordingsScreen } from '.';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const rec = (id: string, status: string, extra: Partial<Recording> = {}): Recording => ({
  id,
  playlistId: 'p',
  channelId: 'c1',
  channelName: 'Canal',
  title: 'Titre ' + id,
  streamUrl: 'http://x/s',
  outputPath: 'rec/' + id + '.ts',
  status,
  scheduledStart: null,
  scheduledStop: null,
  startedAt: null,
  stoppedAt: null,
  bytes: 0,
  error: null,
  poster: null,
  createdAt: 1,
  ...extra,
});

const ALL = [
  rec('s', 'scheduled', { scheduledStart: 1_700_000_000, scheduledStop: 1_700_003_600 }),
  rec('r', 'recording', { startedAt: 1_700_000_000, bytes: 5 * 1024 * 1024 }),
  rec('c', 'completed', { bytes: 2048 }),
  rec('f', 'failed', { error: 'ffmpeg a échoué' }),
  rec('x', 'cancelled'),
];

let fake: FakeTransport;
let root: Root;
let host: HTMLDivElement;
beforeEach(() => {
  store.setState(initialState());
  fake = installFakeTransport({
    list_recordings: ALL,
    app_info: { recordingsDir: 'Recordings', freeSpaceBytes: 10 * 1024 ** 3 },
    delete_recording: null,
    stop_recording: null,
    cancel_recording: null,
    open_path: null,
    reveal_in_explorer: null,
    list_recording_rules: [],
    save_recording_rules: null,
    apply_recording_rules: 3,
    get_live_channels: { items: [{ id: 'c9', name: 'Info 24', groupName: 'Infos' }], total: 1, offset: 0 },
  });
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  fake.uninstall();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const show = async (status: string) => {
  act(() => store.getState().setLiveSection({ kind: 'recordings', status } as never));
  await act(async () => root.render(<RecordingsScreen />));
  await act(settle);
};
const rows = () => [...host.querySelectorAll('.rec-row')].map((r) => r.getAttribute('data-id'));
const button = (label: string, within: ParentNode = host) =>
  [...within.querySelectorAll('button')].find((b) => b.textContent === label || b.title === label) as HTMLButtonElement;
const click = async (b: HTMLElement) => {
  await act(async () => b.click());
  await act(settle);
};

describe('recording lists', () => {
  it.each([
    ['scheduled', ['s']],
    ['recording', ['r']],
    ['completed', ['c']],
    ['failed', ['f', 'x']],
  ])('%s shows %j', (status, ids) => {
    expect(recordingsOf(status as never, ALL).map((r) => r.id)).toEqual(ids);
  });

  it('shows rows with their line, the free space, and reloads every 5 seconds', async () => {
    vi.useFakeTimers({ toFake: ['setInterval'] });
    await show('recording');
    expect(host.textContent).toContain('En cours');
    expect(rows()).toEqual(['r']);
    expect(host.querySelector('.rec-line')?.textContent).toMatch(/^Canal · .+ · 5(,|\.)0 Mo$|^Canal · .+ · 5/);
    expect(host.querySelector('.rec-tag')?.textContent).toMatch(/ libres$/);
    const before = fake.calls('list_recordings').length;
    await act(async () => vi.advanceTimersByTime(5000));
    expect(fake.calls('list_recordings').length).toBe(before + 1);
    await click(button('Ouvrir le dossier'));
    expect(fake.calls('open_path').at(-1)?.args).toEqual({ path: 'Recordings' });
  });

  it('an empty list says so', async () => {
    fake.set('list_recordings', []);
    await show('completed');
    expect(host.textContent).toContain('Aucun enregistrement');
    expect(host.textContent).toContain("Utilisez le menu contextuel d'une chaîne ou d'un programme pour enregistrer.");
  });

  it('a failed recording shows its error; the scheduled line shows start and stop', async () => {
    await show('failed');
    expect(host.querySelector('[data-id="f"] .rec-line')?.textContent).toMatch(/ · ffmpeg a échoué$/);
    await show('scheduled');
    expect(host.querySelector('[data-id="s"] .rec-line')?.textContent).toMatch(/^Canal · .+ – \S+$/);
  });

  it('stop, cancel, play and reveal send their command', async () => {
    const play = vi.spyOn(player, 'playFile').mockResolvedValue();
    await show('recording');
    await click(button('Arrêter'));
    expect(fake.calls('stop_recording')[0].args).toEqual({ id: 'r' });
    await show('scheduled');
    await click(button('Annuler'));
    expect(fake.calls('cancel_recording')[0].args).toEqual({ id: 's' });
    await show('completed');
    await click(button('Lire'));
    expect(play).toHaveBeenCalledWith('rec/c.ts', 'Titre c');
    await click(button("Afficher dans l'explorateur"));
    expect(fake.calls('reveal_in_explorer')[0].args).toEqual({ path: 'rec/c.ts' });
  });
});

describe('deleting a recording', () => {
  it.each([
    ['completed, file kept', 'completed', false, false],
    ['completed, file deleted', 'completed', true, true],
    ['scheduled never asks', 'scheduled', true, false],
    ['failed never asks', 'failed', true, false],
  ])('%s', async (_name, status, answer, deleteFile) => {
    const ask = vi.fn(() => answer);
    await deleteRecording(rec('d', status), ask);
    expect(ask).toHaveBeenCalledTimes(status === 'completed' ? 1 : 0);
    expect(fake.calls('delete_recording')[0].args).toEqual({ id: 'd', deleteFile });
    expect(fake.calls('list_recordings').length).toBe(1);
  });

  it('the question says that cancelling keeps the file; a failure shows a notice', async () => {
    expect(DELETE_FILE_QUESTION).toMatch(/^Supprimer aussi le fichier sur le disque \?/);
    expect(DELETE_FILE_QUESTION).toContain('garde le fichier');
    fake.set('delete_recording', () => {
      throw 'introuvable';
    });
    await deleteRecording(rec('d', 'scheduled'));
    expect(store.getState().toasts.at(-1)).toMatchObject({ title: 'Suppression', message: 'introuvable', kind: 'error' });
  });
});

describe('keyword rules', () => {
  it('a new rule is trimmed, dated in whole seconds, and its line names its channel', () => {
    const r = newRule('  Journal  ', null, true);
    expect(r).toMatchObject({ keyword: 'Journal', channelId: null, channelName: null, enabled: true, matchTitleOnly: true });
    expect(Number.isInteger(r.createdAt)).toBe(true);
    expect(r.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(ruleLine(r)).toBe('Chaîne : Toutes les chaînes · titre uniquement');
    expect(ruleLine(newRule('x', { id: 'c9', name: 'Info 24' }, false))).toBe('Chaîne : Info 24 · titre et description');
  });

  it('creating with a picked channel saves, applies and reports', async () => {
    await show('rules');
    expect(host.textContent).toContain('Aucune règle pour le moment.');
    await click(button('Options'));
    await act(async () => new Promise((r) => setTimeout(r, 200)));
    await click(host.querySelector('.rec-pick[data-id="c9"]') as HTMLElement);
    expect(fake.calls('get_live_channels')[0].args).toEqual({ q: { playlistId: null, search: '', limit: 80, withEpg: false } });
    expect(button('Info 24')).toBeTruthy();
    const input = host.querySelector('.rec-keyword') as HTMLInputElement;
    await act(async () => {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      set.call(input, '  Journal  ');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await click(button('Créer la règle'));
    const saved = fake.calls('save_recording_rules')[0].args as { rules: Record<string, unknown>[] };
    expect(saved.rules).toHaveLength(1);
    expect(saved.rules[0]).toMatchObject({ keyword: 'Journal', channelId: 'c9', channelName: 'Info 24', enabled: true, matchTitleOnly: true });
    expect(fake.calls('apply_recording_rules')).toHaveLength(1);
    expect(store.getState().toasts.at(-1)).toMatchObject({ title: 'Règle créée', message: '3 enregistrement(s) programmé(s)', kind: 'success' });
    expect(host.textContent).toContain('« Journal »');
    expect(host.textContent).toContain('Chaîne : Info 24 · titre uniquement');
    expect(input.value).toBe('');
    expect(button('Options')).toBeTruthy();
  });

  it('an empty keyword creates nothing; the switch and the delete icon save the list', async () => {
    fake.set('list_recording_rules', [newRule('A', null, true), newRule('B', null, false)]);
    await show('rules');
    await click(button('Créer la règle'));
    expect(fake.calls('save_recording_rules')).toHaveLength(0);
    const first = host.querySelector('.rec-rule') as HTMLElement;
    await click(first.querySelector('.rec-rule-enabled') as HTMLElement);
    let saved = (fake.calls('save_recording_rules').at(-1)!.args as { rules: { keyword: string; enabled: boolean }[] }).rules;
    expect(saved.map((r) => [r.keyword, r.enabled])).toEqual([['A', false], ['B', true]]);
    await click(button('Supprimer', first));
    saved = (fake.calls('save_recording_rules').at(-1)!.args as { rules: { keyword: string; enabled: boolean }[] }).rules;
    expect(saved.map((r) => r.keyword)).toEqual(['B']);
    expect(rows()).toHaveLength(1);
  });

  it('a failed load leaves no rules; checking reports new recordings; "by time" sends the schedule event', async () => {
    fake.set('list_recording_rules', () => {
      throw 'base';
    });
    fake.set('apply_recording_rules', 0);
    await show('rules');
    expect(host.textContent).toContain('Aucune règle pour le moment.');
    await click(button('Vérifier maintenant'));
    expect(store.getState().toasts.at(-1)).toMatchObject({ title: 'Vérification terminée', message: '0 nouvel(aux) enregistrement(s) programmé(s)' });
    const got = vi.fn();
    window.addEventListener(PAGE_EVENTS.schedule, (e) => got((e as CustomEvent).detail));
    await click(button('Enregistrer par heure'));
    expect(host.textContent).toContain('Enregistrer par heure : choisir la chaîne');
    await click(button('Toutes les chaînes'));
    expect(got).not.toHaveBeenCalled();
    await click(button('Enregistrer par heure'));
    await act(async () => new Promise((r) => setTimeout(r, 200)));
    await click(host.querySelector('.rec-pick[data-id="c9"]') as HTMLElement);
    expect(got).toHaveBeenCalledWith(expect.objectContaining({ id: 'c9' }));
    expect(host.querySelector('[data-screen="channel-picker"]')).toBeNull();
  });
});
