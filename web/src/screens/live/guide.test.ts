// The guide views' arithmetic, the fetch order of the grid, the programme
// menu and the top row's size.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeTransport, settle } from '../../testing/fakeTransport';
import { store } from '../../store/store';
import {
  axisTicks,
  baseStartOf,
  blockOf,
  cleanProgrammes,
  guideChunks,
  guideWindow,
  statusOf,
  stepSecs,
  visibleIds,
} from './guideMath';
import { programmeEntries } from './index';
import { loadDaySchedule } from './ChannelSchedule';
import { splitHeight, topRowSize } from './playerLayout';

const at = (h: number, m = 0) => Date.UTC(2026, 0, 5, h, m) / 1000;
const prog = (a: number, b: number, title = 'p') => ({ channelId: 'c', start: a, stop: b, title });

describe('guide window', () => {
  it('opens at the current half hour minus 30 minutes and pages by half a window', () => {
    const base = baseStartOf(at(14, 47));
    expect(base).toBe(at(14));
    expect(guideWindow(base, 0, 3).end).toBe(at(17));
    expect(base + stepSecs(3)).toBe(at(15, 30));
    expect(guideWindow(base + stepSecs(12), 0, 12).start).toBe(at(20));
    expect(stepSecs(2)).toBe(3600);
    expect(guideWindow(base, 1, 3).start).toBe(at(14) + 86400);
    expect(guideWindow(base, 0, 3).width).toBe(180 * 6);
  });

  it('places blocks at 6 pixels a minute and drops those of 2 pixels or less', () => {
    const ws = at(14);
    expect(blockOf(prog(at(14, 30), at(15)), ws, 1080)).toEqual({ left: 180, width: 180 });
    expect(blockOf(prog(at(13), at(14, 10)), ws, 1080)).toEqual({ left: 0, width: 60 });
    expect(blockOf(prog(at(16, 30), at(18)), ws, 1080)).toEqual({ left: 900, width: 180 });
    expect(blockOf(prog(at(13), at(13, 59)), ws, 1080)).toBeNull();
    expect(blockOf(prog(ws, ws + 20), ws, 1080)).toBeNull();
  });

  it('ticks every half hour from the first multiple at or after the start', () => {
    expect(axisTicks(at(14), at(15))).toEqual([at(14), at(14, 30), at(15)]);
    expect(axisTicks(at(14, 10), at(15))).toEqual([at(14, 30), at(15)]);
  });

  it('a programme ending now is past, one starting now is on air', () => {
    expect(statusOf(prog(at(13), at(14)), at(14))).toBe('past');
    expect(statusOf(prog(at(14), at(15)), at(14))).toBe('onair');
    expect(statusOf(prog(at(15), at(16)), at(14))).toBe('future');
  });
});

describe('cleanProgrammes', () => {
  it('moves an overlapping start to the end of the last kept programme', () => {
    const out = cleanProgrammes([prog(at(20, 30), at(22), 'b'), prog(at(20), at(21), 'a')]);
    expect(out.map((p) => [p.title, p.start, p.stop])).toEqual([
      ['a', at(20), at(21)],
      ['b', at(21), at(22)],
    ]);
  });
  it('a very short programme gives way to the one overlapping it', () => {
    const out = cleanProgrammes([prog(at(20), at(20, 3), 'short'), prog(at(20, 1), at(21), 'long')]);
    expect(out.map((p) => p.title)).toEqual(['long']);
  });
  it('a programme inside another is dropped; equal starts keep the longer', () => {
    expect(cleanProgrammes([prog(at(20), at(22), 'a'), prog(at(20, 30), at(21), 'in')]).map((p) => p.title)).toEqual(['a']);
    expect(cleanProgrammes([prog(at(20), at(21), 'short'), prog(at(20), at(22), 'long')]).map((p) => p.title)).toEqual(['long']);
  });
});

describe('guide fetch order', () => {
  const ids = Array.from({ length: 5000 }, (_, i) => `c${i}`);
  it('asks for the visible rows with their margin first, then the rest in chunks of 150', () => {
    const chunks = guideChunks(ids, 2000, 2010, new Set());
    expect(chunks[0]).toEqual(ids.slice(1980, 2030));
    expect(chunks.slice(1).every((c) => c.length <= 150)).toBe(true);
    const all = chunks.flat();
    expect(all.length).toBe(5000);
    expect(new Set(all).size).toBe(5000);
    // The rows nearest the visible ones come before the far ones.
    expect(chunks[1]).toContain('c2030');
    expect(chunks[1]).toContain('c1979');
  });
  it('leaves out the rows already known and asks again only the visible rows on a tick', () => {
    const known = new Set(ids.slice(0, 4990));
    expect(guideChunks(ids, 0, 10, known).flat()).toEqual(ids.slice(4990));
    expect(visibleIds(ids, 100, 112)).toEqual(ids.slice(100, 112));
    expect(visibleIds(ids, 0, 400).length).toBe(150);
  });
});

describe('programme menu and schedule', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  const channel = { id: 'pl::1', name: 'Une', tvArchive: 1 } as never;
  const labels = (entries: ReturnType<typeof programmeEntries>) => entries.map((e) => ('label' in e ? e.label : '—'));
  const actions = { catchup: vi.fn(), play: vi.fn() };

  it('offers what fits the time of the programme', () => {
    const now = at(14);
    expect(labels(programmeEntries(channel, prog(at(12), at(13)), now, actions))).toEqual(['Regarder en rattrapage', 'Lire la chaîne', 'Chercher ce titre (TVMaze)']);
    expect(labels(programmeEntries({ id: 'x', name: 'Deux' } as never, prog(at(12), at(13)), now, actions))).toEqual(['Lire la chaîne', 'Chercher ce titre (TVMaze)']);
    expect(labels(programmeEntries(channel, prog(at(14), at(15)), now, actions))).toEqual(['Enregistrer ce programme', 'Lire la chaîne', 'Chercher ce titre (TVMaze)']);
    expect(labels(programmeEntries(channel, prog(at(15), at(16)), now, actions))).toEqual([
      "Programmer l'enregistrement",
      'Me rappeler',
      'Lire la chaîne',
      'Chercher ce titre (TVMaze)',
    ]);
  });

  it('schedules, reminds and records with the programme', async () => {
    const t = installFakeTransport({ schedule_recording: 'r1', add_reminder: 'm1', record_now: 'r2', list_recordings: [], list_reminders: [] });
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(at(14, 10) * 1000);
    const future = programmeEntries(channel, prog(at(15), at(16), 'Film'), at(14, 10), actions);
    (future[0] as { action: () => void }).action();
    (future[1] as { action: () => void }).action();
    const onAir = programmeEntries(channel, prog(at(14), at(15), 'Direct'), at(14, 10), actions);
    (onAir[0] as { action: () => void }).action();
    await settle();
    expect(t.calls('schedule_recording')[0].args).toEqual({ channelId: 'pl::1', title: 'Film', start: at(15), stop: at(16) });
    expect(t.calls('add_reminder')[0].args).toEqual({ channelId: 'pl::1', title: 'Film', start: at(15), stop: at(16) });
    expect(t.calls('record_now')[0].args).toEqual({ channelId: 'pl::1', durationSecs: 50 * 60 + 120, title: 'Direct' });
    const titles = store.getState().toasts.map((x) => x.title);
    expect(titles).toEqual(expect.arrayContaining(['Enregistrement programmé', 'Rappel ajouté', 'Enregistrement démarré']));
    t.uninstall();
  });

  it("asks the provider's short guide only for today when the day is empty", async () => {
    const t = installFakeTransport({ get_epg_window: {}, xtream_short_epg: [prog(at(14), at(15), 'court')] });
    expect((await loadDaySchedule('c', at(0), 0)).map((p) => p.title)).toEqual(['court']);
    expect(await loadDaySchedule('c', at(0) + 86400, 1)).toEqual([]);
    expect(t.calls('xtream_short_epg').length).toBe(1);
    t.uninstall();
  });
});

describe('top row', () => {
  it('dragging the splitter stops at 240 pixels and 260 pixels above the window bottom', () => {
    expect(splitHeight(400, -300, 900)).toBe(240);
    expect(splitHeight(400, 500, 900)).toBe(640);
    expect(splitHeight(400, 50, 900)).toBe(450);
  });
  it('sizes the player from the width available, within 70 % of the screen', () => {
    const two = topRowSize({ screenHeight: 1000, topWidth: 1400, windowWidth: 1800, twoColumns: true, controlsHeight: 80, userHeight: 0 });
    // available = 1400 − 28 − 14 − 320 = 1038; height = min(700, 1036 × 9 / 16 + 80 + 16)
    expect(two.height).toBe(Math.min(700, Math.round((1036 * 9) / 16 + 96)));
    expect(two.width).toBeGreaterThanOrEqual(600);
    expect(two.width).toBeLessThanOrEqual(1038);
    const user = topRowSize({ screenHeight: 1000, topWidth: 1400, windowWidth: 1800, twoColumns: false, controlsHeight: 80, userHeight: 300 });
    expect(user).toEqual({ width: 0, height: 0 });
  });
});
