import { describe, expect, it } from 'vitest';
import type { Playlist } from '../../api/types';
import { buildPlaylistRequest, connectionChanged, editedPlaylist, EMPTY_FIELDS, testResultText, xtreamLinkOf } from './playlistRequest';

describe('xtreamLinkOf', () => {
  it.each([
    ['http://tv.example:8080/get.php?username=bob&password=s3cret&type=m3u_plus', { server: 'http://tv.example:8080', user: 'bob', pass: 's3cret' }],
    ['  https://tv.example/player_api.php?password=p&username=u  ', { server: 'https://tv.example', user: 'u', pass: 'p' }],
    ['http://tv.example/get.php?username=bob&password=', null],
    ['http://tv.example/get.php?username=bob', null],
    ['http://tv.example/list.m3u', null],
    ['tv.example:8080', null],
    ['not an address at all', null],
    ['', null],
  ])('%s', (address, expected) => {
    expect(xtreamLinkOf(address)).toEqual(expected);
  });
});

describe('buildPlaylistRequest', () => {
  it('an m3u address carrying an account becomes an xtream playlist without list address', () => {
    const req = buildPlaylistRequest('m3u', { ...EMPTY_FIELDS, m3uUrl: 'http://tv.example:8080/get.php?username=bob&password=pw', epgUrl: ' ' }, null);
    expect(req).toEqual({
      name: 'tv.example', kind: 'xtream', serverUrl: 'http://tv.example:8080', username: 'bob', password: 'pw',
      m3uUrl: null, m3uPath: null, epgUrl: null, macAddress: null, userAgent: null,
    });
  });

  it.each([
    ['xtream', { server: 'tv.example:8080' }, 'tv.example'],
    ['xtream', { server: 'https://a.b.example' }, 'a.b.example'],
    ['m3u', { m3uUrl: 'http://x/l.m3u' }, 'Liste M3U'],
    ['stalker', { server: 'http://portal/c/' }, 'Portail'],
    ['m3u', { name: '  Ma liste ', m3uUrl: 'http://x/l.m3u' }, 'Ma liste'],
  ] as const)('%s with an empty name: %j is named after its kind', (kind, f, name) => {
    expect(buildPlaylistRequest(kind, { ...EMPTY_FIELDS, ...f }, null).name).toBe(name);
  });

  it('trims the fields, keeps the password as typed and sends null for the other kinds', () => {
    const f = { ...EMPTY_FIELDS, name: 'A', server: ' http://s:1 ', user: ' u ', pass: ' p ', m3uUrl: 'http://ignored', userAgent: ' UA/1 ' };
    expect(buildPlaylistRequest('xtream', f, 'AA:BB')).toMatchObject({ serverUrl: 'http://s:1', username: 'u', password: ' p ', m3uUrl: null, macAddress: null, userAgent: 'UA/1' });
    expect(buildPlaylistRequest('stalker', f, '00:1A:79:00:00:01')).toMatchObject({ kind: 'stalker', serverUrl: 'http://s:1', username: null, password: null, macAddress: '00:1A:79:00:00:01' });
    expect(buildPlaylistRequest('m3u', { ...f, m3uUrl: '', m3uPath: '/home/u/l.m3u' }, null)).toMatchObject({ serverUrl: null, m3uUrl: null, m3uPath: '/home/u/l.m3u' });
  });

  it('an unreadable server with an empty name fails', () => {
    expect(() => buildPlaylistRequest('xtream', { ...EMPTY_FIELDS, server: 'http://[bad' }, null)).toThrow();
  });
});

describe('editing', () => {
  const p = {
    id: 'p1', name: 'Old', kind: 'xtream', serverUrl: 'http://s', username: 'u', password: 'p', m3uUrl: null, m3uPath: null,
    epgUrl: null, macAddress: null, userAgent: null, prefs: {}, liveCount: 3,
  } as unknown as Playlist;

  it('a new name alone does not change the connection; a new password does', () => {
    const same = buildPlaylistRequest('xtream', { ...EMPTY_FIELDS, name: 'New', server: 'http://s', user: 'u', pass: 'p' }, null);
    expect(connectionChanged(p, same)).toBe(false);
    expect(editedPlaylist(p, same)).toMatchObject({ id: 'p1', name: 'New', kind: 'xtream', liveCount: 3 });
    expect(connectionChanged(p, { ...same, password: 'q' })).toBe(true);
  });
});

describe('testResultText', () => {
  it('words each kind', () => {
    expect(testResultText('xtream', { status: 'Active', maxConnections: 2, expDate: null })).toBe('Connexion OK · statut Active · 2 connexion(s) · expire jamais');
    expect(testResultText('xtream', {})).toBe('Connexion OK · statut ? · ? connexion(s) · expire jamais');
    expect(testResultText('xtream', { status: 'Active', maxConnections: 1, expDate: 1893456000 })).toMatch(/expire \d{2}\/\d{2}\/2030$/);
    expect(testResultText('m3u', { entries: 12 })).toBe('Liste valide · 12 entrées');
    expect(testResultText('stalker', null)).toBe('Portail joignable, MAC acceptée');
  });
});
