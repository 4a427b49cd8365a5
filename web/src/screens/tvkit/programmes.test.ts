import { describe, expect, it } from 'vitest';
import { archiveDays, canReplay, cleanProgrammes, nowAndNext, programmeTiming } from './programmes';

const H = 3600;
const D = 86_400;

describe('archive days', () => {
  it.each([
    [{ tvArchive: false, tvArchiveDuration: 5 }, 0],
    [{ tvArchive: true, tvArchiveDuration: 3 }, 3],
    [{ tvArchive: true }, 7],
    [{ tvArchive: true, tvArchiveDuration: 0 }, 7],
    [{ tvArchive: true, tvArchiveDuration: 30 }, 14],
    [{ tvArchive: true, tvArchiveDuration: 0.5 }, 1],
    [null, 0],
  ])('%j has %i days', (channel, days) => {
    expect(archiveDays(channel)).toBe(days);
  });
});

describe('programme timing and replay window', () => {
  const now = 1_000_000;
  it('is past, now or future against the current time', () => {
    expect(programmeTiming({ start: now - 2 * H, stop: now }, now)).toBe('past');
    expect(programmeTiming({ start: now - H, stop: now + 1 }, now)).toBe('now');
    expect(programmeTiming({ start: now, stop: now + H }, now)).toBe('now');
    expect(programmeTiming({ start: now + 1, stop: now + H }, now)).toBe('future');
  });

  it('replays past programmes that started within the archive days only', () => {
    const archive = { tvArchive: true, tvArchiveDuration: 2 };
    expect(canReplay(archive, { start: now - 2 * D, stop: now - 2 * D + H }, now)).toBe(true);
    expect(canReplay(archive, { start: now - 2 * D - 1, stop: now - D }, now)).toBe(false);
    expect(canReplay(archive, { start: now - H, stop: now + H }, now)).toBe(false);
    expect(canReplay({ tvArchive: false, tvArchiveDuration: 7 }, { start: now - 2 * H, stop: now - H }, now)).toBe(false);
  });
});

describe('cleaning a programme list', () => {
  it('sorts, drops empty programmes and those overlapping the last kept by more than a minute', () => {
    const list = [
      { start: 3000, stop: 4000, title: 'c' },
      { start: 1000, stop: 2000, title: 'a' },
      { start: 1500, stop: 1500, title: 'empty' },
      { start: 2500, stop: 2400, title: 'backwards' },
      { start: 1950, stop: 3000, title: 'b' }, // 50 s of overlap: kept
      { start: 2900, stop: 3100, title: 'clash' }, // starts 100 s before b ends
    ];
    expect(cleanProgrammes(list).map((p) => p.title)).toEqual(['a', 'b', 'c']);
  });

  it('finds the programme on now and the next one', () => {
    const list = [
      { start: 0, stop: 10 },
      { start: 10, stop: 20 },
      { start: 30, stop: 40 },
    ];
    expect(nowAndNext(list, 12)).toEqual({ now: list[1], next: list[2] });
    expect(nowAndNext(list, 25)).toEqual({ now: null, next: list[2] });
  });
});
