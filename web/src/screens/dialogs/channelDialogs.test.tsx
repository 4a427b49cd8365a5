import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initialState, store } from '../../store/store';
import { installFakeTransport } from '../../testing/fakeTransport';
import { EPG_SEARCH_DELAY_MS, EpgMappingDialog, hitsOf, mappingOf } from './EpgMappingDialog';
import { RenameChannelDialog } from './RenameChannelDialog';
import { ScheduleRecordingDialog } from './ScheduleRecordingDialog';
import { durationMinutes, scheduleSpan } from './scheduleTimes';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;
beforeEach(() => {
  store.setState(initialState());
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
});

const flush = () => act(async () => new Promise((r) => setTimeout(r, 0)));
const wait = (ms: number) => act(async () => new Promise((r) => setTimeout(r, ms)));

function type(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

const button = (name: string) => [...host.querySelectorAll('button')].find((b) => b.textContent?.trim() === name)!;
const field = (label: string) =>
  [...host.querySelectorAll('label')].find((l) => l.querySelector('span')?.textContent === label)!.querySelector('input')!;
const toasts = () => store.getState().toasts.map((t) => [t.title, t.message, t.kind]);

const channel = { id: 'p1::tf1', name: 'TF1 HD', playlistId: 'p1' };

describe('EpgMappingDialog', () => {
  const hits = [
    { sourceId: 's1', channelId: 'tf1.fr', name: 'TF1', icon: 'http://127.0.0.1/tf1.png', sourceName: 'Guide FR' },
    { sourceId: 's2', channelId: 'tf1.be', name: 'TF1 Belgique', icon: null, sourceName: 'Guide BE' },
  ];

  it('shows the current mapping, searches from the channel name and saves the clicked guide channel', async () => {
    const fake = installFakeTransport({
      get_epg_mapping: { sourceId: 's1', channelId: 'tf1.fr', manual: false, name: 'TF1' },
      list_epg_channels: hits,
      set_epg_mapping: null,
    });
    const onClose = vi.fn();
    const onSaved = vi.fn();
    act(() => root.render(<EpgMappingDialog channel={channel} onClose={onClose} onSaved={onSaved} />));
    await flush();
    expect(host.textContent).toContain('Actuellement associé à TF1 (automatique)');
    const search = host.querySelector<HTMLInputElement>('input[type="search"]')!;
    expect(search.value).toBe('TF1 HD');
    expect(document.activeElement).toBe(search);
    // Nothing goes out before the pause.
    expect(fake.calls('list_epg_channels')).toHaveLength(0);
    await wait(EPG_SEARCH_DELAY_MS + 50);
    expect(fake.calls('list_epg_channels').map((c) => c.args)).toEqual([{ playlistId: 'p1', search: 'TF1 HD', limit: 80 }]);
    const rows = [...host.querySelectorAll('.epg-hit')].map((b) => b.textContent);
    expect(rows).toEqual(['TF1tf1.fr · Guide FR', 'TF1 Belgiquetf1.be · Guide BE']);
    expect(host.querySelectorAll('img.epg-hit-icon')).toHaveLength(1);

    const mapped = vi.fn();
    window.addEventListener('korvalink:epg-mapped', (e) => mapped((e as CustomEvent).detail), { once: true });
    act(() => (host.querySelector('.epg-hit[data-id="tf1.be"]') as HTMLButtonElement).click());
    await flush();
    // The guide views hear of it.
    expect(mapped).toHaveBeenCalledWith('p1::tf1');
    expect(fake.calls('set_epg_mapping').map((c) => c.args)).toEqual([{ channelId: 'p1::tf1', sourceId: 's2', epgChannelId: 'tf1.be' }]);
    expect(onSaved).toHaveBeenCalledOnce();
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('"Retirer l\'association" clears the mapping; a manual one says so', async () => {
    const fake = installFakeTransport({
      get_epg_mapping: { sourceId: 's1', channelId: 'tf1.fr', manual: true, name: null },
      list_epg_channels: [],
      set_epg_mapping: null,
    });
    const onSaved = vi.fn();
    act(() => root.render(<EpgMappingDialog channel={channel} onClose={() => {}} onSaved={onSaved} />));
    await flush();
    // Without a name the guide channel id stands in.
    expect(host.textContent).toContain('Actuellement associé à tf1.fr (manuel)');
    act(() => button("Retirer l'association").click());
    await flush();
    expect(fake.calls('set_epg_mapping').map((c) => c.args)).toEqual([{ channelId: 'p1::tf1', sourceId: null, epgChannelId: null }]);
    expect(onSaved).toHaveBeenCalledOnce();
  });

  it('typing sends one search after the pause and shows only the newest answer; a failed search shows the no-hit text', async () => {
    const answers: Array<(v: unknown) => void> = [];
    const fake = installFakeTransport({
      get_epg_mapping: null,
      list_epg_channels: () => new Promise((resolve) => answers.push(resolve)),
    });
    act(() => root.render(<EpgMappingDialog channel={channel} onClose={() => {}} onSaved={() => {}} />));
    await flush();
    expect(host.textContent).not.toContain('Actuellement associé');
    const search = host.querySelector<HTMLInputElement>('input[type="search"]')!;
    await wait(EPG_SEARCH_DELAY_MS + 50);
    type(search, 'f');
    type(search, 'fr');
    type(search, 'fra');
    await wait(EPG_SEARCH_DELAY_MS + 50);
    expect(fake.calls('list_epg_channels').map((c) => (c.args as { search: string }).search)).toEqual(['TF1 HD', 'fra']);
    // The newer answer first, then the older one late: the older is dropped.
    await act(async () => answers[1]([hits[1]]));
    await act(async () => answers[0](hits));
    expect([...host.querySelectorAll('.epg-hit')].map((b) => b.getAttribute('data-id'))).toEqual(['tf1.be']);

    fake.set('list_epg_channels', () => Promise.reject('database is locked'));
    type(search, 'zzz');
    await wait(EPG_SEARCH_DELAY_MS + 50);
    expect(host.querySelectorAll('.epg-hit')).toHaveLength(0);
    expect(host.textContent).toContain('Aucune chaîne EPG trouvée. Vérifiez que l\'EPG est chargé (Paramètres → Liste → EPG).');
  });

  it('a failed save keeps the dialog open and shows the error', async () => {
    installFakeTransport({ get_epg_mapping: null, list_epg_channels: hits, set_epg_mapping: () => Promise.reject('disque plein') });
    const onClose = vi.fn();
    act(() => root.render(<EpgMappingDialog channel={channel} onClose={onClose} onSaved={() => {}} />));
    await wait(EPG_SEARCH_DELAY_MS + 50);
    act(() => (host.querySelector('.epg-hit') as HTMLButtonElement).click());
    await flush();
    expect(onClose).not.toHaveBeenCalled();
    expect(toasts()).toEqual([['Attribuer un EPG', 'disque plein', 'error']]);
  });

  it('reads malformed answers as nothing', () => {
    expect(mappingOf(null)).toBeNull();
    expect(mappingOf({ sourceId: 's' })).toBeNull();
    expect(mappingOf('x')).toBeNull();
    expect(hitsOf({ items: [] })).toEqual([]);
    expect(hitsOf([null, 3, { sourceId: 's', channelId: 'c' }])).toEqual([{ sourceId: 's', channelId: 'c', name: 'c', icon: null, sourceName: '' }]);
  });
});

describe('RenameChannelDialog', () => {
  it.each([
    ['a new name, trimmed', '  Une  ', 'Une'],
    ['blanks keep the old name', '   ', 'TF1 HD'],
  ])('%s', async (_, typed, sent) => {
    const fake = installFakeTransport({ rename_channel: null });
    const onClose = vi.fn();
    const onSaved = vi.fn();
    act(() => root.render(<RenameChannelDialog channel={channel} onClose={onClose} onSaved={onSaved} />));
    const input = host.querySelector<HTMLInputElement>('input[aria-label="Nom de la chaîne"]')!;
    expect(input.value).toBe('TF1 HD');
    expect(document.activeElement).toBe(input);
    type(input, typed);
    act(() => button('Enregistrer').click());
    await flush();
    expect(fake.calls('rename_channel').map((c) => c.args)).toEqual([{ channelId: 'p1::tf1', name: sent }]);
    expect(onSaved).toHaveBeenCalledOnce();
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('Enter saves; a failure keeps the dialog and tells; "Annuler" sends nothing', async () => {
    const fake = installFakeTransport({ rename_channel: () => Promise.reject('chaîne inconnue') });
    const onClose = vi.fn();
    const onSaved = vi.fn();
    act(() => root.render(<RenameChannelDialog channel={channel} onClose={onClose} onSaved={onSaved} />));
    act(() => host.querySelector('form')!.requestSubmit());
    await flush();
    expect(fake.calls('rename_channel')).toHaveLength(1);
    expect(onSaved).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
    expect(toasts()).toEqual([['Modifier le nom de la chaîne', 'chaîne inconnue', 'error']]);
    act(() => button('Annuler').click());
    expect(onClose).toHaveBeenCalledOnce();
    expect(fake.calls('rename_channel')).toHaveLength(1);
  });
});

describe('ScheduleRecordingDialog', () => {
  it('starts on the channel name, today and now; 90 minutes from 20:30 sends a span of 5400 seconds', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 11, 17, 9, 5, 42));
    const fake = installFakeTransport({ schedule_recording: 'rec-1', list_recordings: [] });
    const onClose = vi.fn();
    act(() => root.render(<ScheduleRecordingDialog channel={channel} onClose={onClose} />));
    expect(host.querySelector('.modal-titles')!.textContent).toBe("Programmer l'enregistrementTF1 HD");
    expect([field('Titre').value, field('Date').value, field('Heure de début').value, field('Durée (minutes)').value]).toEqual([
      'TF1 HD',
      '2026-12-17',
      '09:05',
      '60',
    ]);
    type(field('Titre'), 'Le film');
    type(field('Heure de début'), '20:30');
    type(field('Durée (minutes)'), '90');
    act(() => button('Programmer').click());
    await flush();
    const args = fake.calls('schedule_recording')[0].args as { channelId: string; title: string; start: number; stop: number };
    expect(args).toMatchObject({ channelId: 'p1::tf1', title: 'Le film' });
    expect(args.start).toBe(new Date(2026, 11, 17, 20, 30, 0).getTime() / 1000);
    expect(args.stop - args.start).toBe(5400);
    expect(toasts()).toEqual([['Enregistrement programmé', 'Le film', 'success']]);
    expect(fake.calls('list_recordings')).toHaveLength(1);
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('a failure keeps the dialog and tells; an empty date disables "Programmer"', async () => {
    installFakeTransport({ schedule_recording: () => Promise.reject('chaîne inconnue') });
    const onClose = vi.fn();
    act(() => root.render(<ScheduleRecordingDialog channel={channel} onClose={onClose} />));
    act(() => button('Programmer').click());
    await flush();
    expect(onClose).not.toHaveBeenCalled();
    expect(toasts()).toEqual([['Enregistrement', 'chaîne inconnue', 'error']]);
    type(field('Date'), '');
    expect(button('Programmer').disabled).toBe(true);
  });

  it('a detail that is not a channel closes at once', () => {
    installFakeTransport({});
    const onClose = vi.fn();
    act(() => root.render(<ScheduleRecordingDialog channel={{ name: 'sans id' }} onClose={onClose} />));
    expect(onClose).toHaveBeenCalled();
    expect(host.querySelector('[data-screen="schedule-recording"]')).toBeNull();
  });

  it('reads the date, time and duration fields', () => {
    const at = (y: number, mo: number, d: number, h: number, mi: number) => new Date(y, mo - 1, d, h, mi, 0).getTime() / 1000;
    expect(scheduleSpan('2026-03-01', '00:00', 1)).toEqual({ start: at(2026, 3, 1, 0, 0), stop: at(2026, 3, 1, 0, 0) + 60 });
    for (const [date, time] of [['', '20:30'], ['2026-02-31', '20:30'], ['2026-13-01', '20:30'], ['2026-01-01', '24:00'], ['2026-01-01', '']]) {
      expect(scheduleSpan(date, time, 60), `${date} ${time}`).toBeNull();
    }
    expect([durationMinutes(''), durationMinutes('0'), durationMinutes('-5'), durationMinutes('45.7'), durationMinutes('abc')]).toEqual([1, 1, 1, 45, 1]);
  });
});
