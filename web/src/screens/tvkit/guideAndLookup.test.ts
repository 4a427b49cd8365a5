import { describe, expect, it } from 'vitest';
import { gridStartFor, guideDays, leftLeavesGrid, stepTime, windowFor } from './guideMath';
import { lookupQueries, remoteTmdbLookup, trailerEmbedUrl, youtubeVideos } from './tmdbLookup';
import { canWatchNow, waitScreenShows } from './waitScreen';
import { streamErrorHint } from './streamError';

const H = 3600;

describe('guide grid', () => {
  it('starts at the half hour before now, less 30 minutes', () => {
    expect(gridStartFor(10 * H + 20 * 60)).toBe(9 * H + 30 * 60);
    expect(gridStartFor(10 * H)).toBe(9 * H + 30 * 60);
  });

  it('steps to the neighbouring programme, or by 30 minutes where the channel has none', () => {
    const list = [
      { start: 0, stop: H },
      { start: H, stop: 3 * H },
      { start: 5 * H, stop: 6 * H },
    ];
    expect(stepTime(list, 0, 1)).toBe(H);
    expect(stepTime(list, H, 1)).toBe(3 * H);
    expect(stepTime(list, 3 * H, 1)).toBe(3.5 * H);
    expect(stepTime(list, H, -1)).toBe(0);
    expect(stepTime(list, 5 * H, -1)).toBe(4.5 * H);
    expect(stepTime([], 10 * H, -1)).toBe(9.5 * H);
  });

  it('moves the window only when the focus leaves it, and leaves for the sections far back', () => {
    expect(windowFor(10 * H, 120, 11 * H)).toBe(10 * H);
    expect(windowFor(10 * H, 120, 9 * H + 100)).toBe(9 * H);
    expect(windowFor(10 * H, 120, 12 * H)).toBe(10.5 * H);
    expect(leftLeavesGrid([{ start: 20 * H, stop: 21 * H }], 14 * H, 20 * H)).toBe(true);
    expect(leftLeavesGrid([{ start: 10 * H, stop: 11 * H }], 14 * H, 20 * H)).toBe(false);
  });

  it('offers the archive days back to tomorrow, each from 06:00', () => {
    const now = Math.floor(new Date(2026, 0, 15, 20, 10).getTime() / 1000);
    const days = guideDays(3, now).map((d) => new Date(d * 1000));
    expect(days.map((d) => d.getDate())).toEqual([12, 13, 14, 15, 16]);
    expect(days[0].getHours()).toBe(6);
    expect(days[3].getHours()).toBe(19); // today: the grid's usual start, later than 06:00
    expect(guideDays(40, now)).toHaveLength(9);
  });
});

describe('remote detail lookup', () => {
  it('asks up to three queries and picks the candidate with the most cast', async () => {
    expect(lookupQueries('Le Voyage', '2001', 'The Trip')).toEqual([
      { query: 'The Trip', year: '2001' },
      { query: 'The Trip', year: null },
      { query: 'Le Voyage', year: '2001' },
    ]);
    const asked: string[] = [];
    const cast = (n: number) => ({ credits: { cast: Array.from({ length: n }, (_, i) => ({ name: `a${i}` })) } });
    const details: Record<string, unknown> = { '1': cast(2), '2': cast(4), '9': cast(6) };
    const result = await remoteTmdbLookup('movie', { name: 'Le Voyage', year: '2001', tmdbId: '9' }, 'The Trip', {
      search: async (_k, q, y) => {
        asked.push(`${q}|${y}`);
        return y ? { results: [] } : { results: [{ id: 1 }, { id: 2 }, { id: 3 }] };
      },
      details: async (_k, id) => details[id] ?? null,
    });
    expect(asked).toEqual(['The Trip|2001', 'The Trip|null']);
    expect(result).toBe(details['9']);
  });

  it('embeds only well-formed YouTube keys', () => {
    expect(trailerEmbedUrl('dQw4w9WgXcQ')).toContain('youtube-nocookie.com/embed/dQw4w9WgXcQ');
    for (const bad of ['short', 'dQw4w9WgXcQ1', 'dQw4w9W"XcQ', '../../x/abc', 'javascript:a']) expect(trailerEmbedUrl(bad)).toBeNull();
    const videos = youtubeVideos({ videos: { results: [{ site: 'Vimeo', key: 'aaaaaaaaaaa' }, { site: 'YouTube', key: 'bad key' }, { site: 'YouTube', key: 'bbbbbbbbbbb', type: 'Trailer' }] } });
    expect(videos.map((v) => v.key)).toEqual(['bbbbbbbbbbb']);
  });
});

describe('start-up wait screen', () => {
  const playlist = { id: 'p', kind: 'xtream', updatedAt: null, liveCount: 0 };
  it('shows for a first import and the start-up refresh, and lets the user watch when channels exist', () => {
    expect(waitScreenShows({ playlist, refreshing: 'Chaînes…', bootRefresh: null })).toBe(true);
    expect(waitScreenShows({ playlist, refreshing: undefined, bootRefresh: null })).toBe(false);
    expect(waitScreenShows({ playlist: { ...playlist, updatedAt: 5 }, refreshing: 'x', bootRefresh: null })).toBe(false);
    expect(waitScreenShows({ playlist: { ...playlist, updatedAt: 5 }, refreshing: undefined, bootRefresh: 'p' })).toBe(true);
    expect(waitScreenShows({ playlist: { ...playlist, kind: 'stalker' }, refreshing: 'Import des films…', bootRefresh: null })).toBe(false);
    expect(canWatchNow({ playlist, refreshing: 'x', bootRefresh: null })).toBe(false);
    expect(canWatchNow({ playlist: { ...playlist, liveCount: 3 }, refreshing: 'x', bootRefresh: null })).toBe(true);
  });
});

describe('stream errors', () => {
  it('explains 503 and refused access', () => {
    expect(streamErrorHint('HTTP 503 Service Unavailable')).toMatch(/503/);
    expect(streamErrorHint('HTTP error 404')).toMatch(/401\/403\/404/);
    expect(streamErrorHint('timeout')).toBeNull();
  });
});
