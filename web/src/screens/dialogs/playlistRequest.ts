// The playlist form's pure logic: reading an Xtream address pasted as a list
// address, building the request for add_playlist / test_playlist_connection,
// and wording the connection test's answer.
import type { AddPlaylistRequest, Playlist } from '../../api/types';

export type SourceKind = 'xtream' | 'm3u' | 'stalker';

export interface XtreamLink {
  server: string;
  user: string;
  pass: string;
}

export interface PlaylistFields {
  name: string;
  server: string;
  user: string;
  pass: string;
  m3uUrl: string;
  m3uPath: string;
  epgUrl: string;
  userAgent: string;
}

export const EMPTY_FIELDS: PlaylistFields = { name: '', server: '', user: '', pass: '', m3uUrl: '', m3uPath: '', epgUrl: '', userAgent: '' };

export function fieldsOf(p: Playlist | null): PlaylistFields {
  if (!p) return { ...EMPTY_FIELDS };
  return {
    name: p.name ?? '',
    server: p.serverUrl ?? '',
    user: p.username ?? '',
    pass: p.password ?? '',
    m3uUrl: p.m3uUrl ?? '',
    m3uPath: p.m3uPath ?? '',
    epgUrl: p.epgUrl ?? '',
    userAgent: p.userAgent ?? '',
  };
}

// An address carrying non-empty "username" and "password" keys: the server
// (scheme and host with port) and the account.
export function xtreamLinkOf(address: string): XtreamLink | null {
  let url: URL;
  try {
    url = new URL(address.trim());
  } catch {
    return null;
  }
  const user = url.searchParams.get('username');
  const pass = url.searchParams.get('password');
  if (!user || !pass) return null;
  return { server: `${url.protocol}//${url.host}`, user, pass };
}

const orNull = (s: string) => {
  const t = s.trim();
  return t === '' ? null : t;
};

function hostOf(server: string): string {
  const address = server.startsWith('http') ? server : `http://${server}`;
  return new URL(address).hostname; // throws on an unreadable address
}

export function buildPlaylistRequest(kind: SourceKind, f: PlaylistFields, macAddress: string | null): AddPlaylistRequest {
  const link = kind === 'm3u' ? xtreamLinkOf(f.m3uUrl) : null;
  const effective: SourceKind = link ? 'xtream' : kind;
  const server = link ? link.server : f.server.trim();
  let name = f.name.trim();
  if (name === '') {
    if (effective === 'xtream') name = hostOf(server);
    else name = effective === 'm3u' ? 'Liste M3U' : 'Portail';
  }
  const xtream = effective === 'xtream';
  return {
    name,
    kind: effective,
    serverUrl: effective === 'm3u' ? null : orNull(server),
    username: xtream ? (link ? link.user : orNull(f.user)) : null,
    password: xtream ? (link ? link.pass : f.pass === '' ? null : f.pass) : null,
    m3uUrl: effective === 'm3u' ? orNull(f.m3uUrl) : null,
    m3uPath: effective === 'm3u' ? orNull(f.m3uPath) : null,
    epgUrl: orNull(f.epgUrl),
    macAddress: effective === 'stalker' ? macAddress : null,
    userAgent: orNull(f.userAgent),
  };
}

const CONNECTION_KEYS = ['serverUrl', 'username', 'password', 'm3uUrl', 'm3uPath', 'epgUrl', 'userAgent'] as const;

export function connectionChanged(p: Playlist, req: AddPlaylistRequest): boolean {
  return CONNECTION_KEYS.some((k) => ((p[k] as string | null | undefined) ?? null) !== ((req[k] as string | null | undefined) ?? null));
}

export function editedPlaylist(p: Playlist, req: AddPlaylistRequest): Playlist {
  const pick = (k: string) => (req[k] as string | null | undefined) ?? null;
  return {
    ...p,
    name: req.name,
    serverUrl: pick('serverUrl'),
    username: pick('username'),
    password: pick('password'),
    m3uUrl: pick('m3uUrl'),
    m3uPath: pick('m3uPath'),
    epgUrl: pick('epgUrl'),
    userAgent: pick('userAgent'),
  };
}

function frenchDate(value: unknown): string | null {
  if (value === null || value === undefined || value === '') return null;
  const n = typeof value === 'number' ? value : Number(value);
  if (!Number.isFinite(n) || n <= 0) return null;
  return new Date(n < 1e12 ? n * 1000 : n).toLocaleDateString('fr-FR');
}

export function testResultText(kind: string, answer: Record<string, unknown> | null): string {
  const a = answer ?? {};
  if (kind === 'xtream') {
    const status = a.status ?? '?';
    const max = a.maxConnections ?? '?';
    return `Connexion OK · statut ${String(status)} · ${String(max)} connexion(s) · expire ${frenchDate(a.expDate ?? a.expiry) ?? 'jamais'}`;
  }
  if (kind === 'm3u') return `Liste valide · ${String(a.entries ?? 0)} entrées`;
  return 'Portail joignable, MAC acceptée';
}
