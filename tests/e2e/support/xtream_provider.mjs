// A whole Xtream Codes panel on 127.0.0.1 for the browser tests that walk a
// user's road: one account, live channels in categories with an XMLTV guide
// (xmltv.php), films with their details, a series with two seasons, and
// streams made with ffmpeg (a transport stream for the channels, an MP4 with
// byte ranges for films and episodes).
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, renameSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { guideStart, guideXml, makeClips } from './live_provider.mjs';

export const XTREAM_USER = 'camille';
export const XTREAM_PASSWORD = 'motdepasse';

export const XTREAM_LIVE_CATEGORIES = [
  { category_id: '1', category_name: 'France' },
  { category_id: '2', category_name: 'Sport' },
  { category_id: '3', category_name: 'Infos' },
];

// Channels: `id` is the guide channel, `stream_id` the panel's number.
export const XTREAM_CHANNELS = [
  { stream_id: 101, id: 'tf1.fr', name: 'TF1 HD', category_id: '1', num: 1 },
  { stream_id: 102, id: 'fr2.fr', name: 'France 2', category_id: '1', num: 2 },
  { stream_id: 103, id: 'arte.fr', name: 'Arte', category_id: '1', num: 7 },
  { stream_id: 201, id: 'sport1', name: 'Sport 1', category_id: '2', num: 20 },
  { stream_id: 202, id: 'sport2', name: 'Sport 2', category_id: '2', num: 21 },
  { stream_id: 301, id: 'info', name: 'Info Continu', category_id: '3', num: 15 },
];

export const XTREAM_VOD_CATEGORIES = [
  { category_id: '11', category_name: 'Aventure' },
  { category_id: '12', category_name: 'Comédie' },
];

export const XTREAM_FILMS = [
  { stream_id: 5001, name: 'Le Grand Voyage', category_id: '11', year: '2021', rating: '7.4', plot: 'Deux amis traversent le pays à vélo.', genre: 'Aventure' },
  { stream_id: 5002, name: 'La Montagne Bleue', category_id: '11', year: '2019', rating: '6.1', plot: 'Une cordée face à la tempête.', genre: 'Aventure' },
  { stream_id: 5003, name: 'Rire Encore', category_id: '12', year: '2023', rating: '5.8', plot: 'Une troupe de théâtre en tournée.', genre: 'Comédie' },
];

export const XTREAM_SERIES_CATEGORIES = [{ category_id: '21', category_name: 'Drames' }];

export const XTREAM_SERIES = [
  {
    series_id: 7001, name: 'Les Voisins', category_id: '21', year: '2020', plot: 'La vie d’un immeuble lyonnais.', genre: 'Drame',
    seasons: [['Pilote', 'La fête', 'Le déménagement'], ['Retour', 'Le mariage']],
  },
];

// The episode id of season `s`, episode `e` of a series.
export const episodeId = (series, s, e) => `${series.series_id}${s}${String(e).padStart(2, '0')}`;

// A 60-second MP4 test picture with a tone, made once per machine.
export function makeFilmClip(dir = path.join(tmpdir(), 'orvane-e2e-media')) {
  mkdirSync(dir, { recursive: true });
  const file = path.join(dir, 'film-60s.mp4');
  if (!existsSync(file)) {
    const tmp = `${file}.${process.pid}.part.mp4`;
    execFileSync('ffmpeg', [
      '-nostdin', '-loglevel', 'error', '-y',
      '-f', 'lavfi', '-i', 'testsrc=size=320x240:rate=25', '-f', 'lavfi', '-i', 'sine=frequency=550',
      '-t', '60', '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '25', '-pix_fmt', 'yuv420p',
      '-c:a', 'aac', '-movflags', '+faststart', tmp,
    ]);
    renameSync(tmp, file);
  }
  return file;
}

function accountAnswer(base) {
  const port = new URL(base).port;
  return {
    user_info: {
      username: XTREAM_USER, auth: 1, status: 'Active', exp_date: null, is_trial: '0',
      active_cons: '0', max_connections: '2', allowed_output_formats: ['ts', 'm3u8'],
    },
    server_info: { url: '127.0.0.1', port, server_protocol: 'http', timezone: 'Europe/Paris', timestamp_now: Math.floor(Date.now() / 1000) },
  };
}

function seriesInfo(series) {
  const episodes = {};
  series.seasons.forEach((titles, i) => {
    const s = i + 1;
    const two = (n) => String(n).padStart(2, '0');
    episodes[String(s)] = titles.map((title, k) => ({
      id: episodeId(series, s, k + 1),
      episode_num: k + 1,
      season: s,
      title: `${series.name} - S${two(s)}E${two(k + 1)} - ${title}`,
      container_extension: 'mp4',
      info: { plot: `Épisode ${k + 1} de la saison ${s}.`, duration_secs: 60 },
    }));
  });
  return {
    info: { name: series.name, plot: series.plot, genre: series.genre, year: series.year, cast: 'Alice Martin, Bruno Petit' },
    seasons: series.seasons.map((titles, i) => ({ season_number: i + 1, name: `Saison ${i + 1}`, episode_count: titles.length })),
    episodes,
  };
}

// The panel's answer to /player_api.php, or null for a 404.
function apiAnswer(url, base) {
  const q = url.searchParams;
  if (q.get('username') !== XTREAM_USER || q.get('password') !== XTREAM_PASSWORD) return { user_info: { auth: 0 } };
  switch (q.get('action')) {
    case null: return accountAnswer(base);
    case 'get_live_categories': return XTREAM_LIVE_CATEGORIES.map((c) => ({ ...c, parent_id: 0 }));
    case 'get_live_streams':
      return XTREAM_CHANNELS.map((c) => ({
        num: c.num, name: c.name, stream_type: 'live', stream_id: c.stream_id, stream_icon: '', epg_channel_id: c.id,
        category_id: c.category_id, tv_archive: 0, tv_archive_duration: 0, added: '1700000000',
      }));
    case 'get_vod_categories': return XTREAM_VOD_CATEGORIES.map((c) => ({ ...c, parent_id: 0 }));
    case 'get_vod_streams':
      return XTREAM_FILMS.map((f, i) => ({
        num: i + 1, name: f.name, stream_type: 'movie', stream_id: f.stream_id, stream_icon: '', rating: f.rating,
        added: String(1700000000 + i * 1000), category_id: f.category_id, container_extension: 'mp4', year: f.year,
      }));
    case 'get_vod_info': {
      const f = XTREAM_FILMS.find((x) => String(x.stream_id) === q.get('vod_id'));
      if (!f) return { info: [], movie_data: [] };
      return {
        info: { name: f.name, plot: f.plot, genre: f.genre, releasedate: `${f.year}-05-01`, duration_secs: 60, duration: '00:01:00', rating: f.rating, cast: 'Alice Martin, Bruno Petit', director: 'Claire Dubois' },
        movie_data: { stream_id: f.stream_id, name: f.name, container_extension: 'mp4', category_id: f.category_id },
      };
    }
    case 'get_series_categories': return XTREAM_SERIES_CATEGORIES.map((c) => ({ ...c, parent_id: 0 }));
    case 'get_series':
      return XTREAM_SERIES.map((s, i) => ({
        num: i + 1, name: s.name, series_id: s.series_id, cover: '', plot: s.plot, genre: s.genre, year: s.year,
        rating: '7.9', last_modified: '1700000000', category_id: s.category_id,
      }));
    case 'get_series_info': {
      const s = XTREAM_SERIES.find((x) => String(x.series_id) === q.get('series_id'));
      return s ? seriesInfo(s) : { info: null, episodes: {} };
    }
    case 'get_short_epg': return { epg_listings: [] };
    default: return [];
  }
}

// Answers a media file, with byte ranges.
function sendMedia(req, res, bytes, type) {
  const range = /^bytes=(\d+)-(\d*)$/.exec(req.headers.range ?? '');
  if (range && Number(range[1]) < bytes.length) {
    const start = Number(range[1]);
    const end = range[2] ? Math.min(Number(range[2]), bytes.length - 1) : bytes.length - 1;
    res.writeHead(206, {
      'Content-Type': type, 'Accept-Ranges': 'bytes', 'Content-Length': end - start + 1,
      'Content-Range': `bytes ${start}-${end}/${bytes.length}`,
    });
    res.end(req.method === 'HEAD' ? undefined : bytes.subarray(start, end + 1));
    return;
  }
  res.writeHead(200, { 'Content-Type': type, 'Accept-Ranges': 'bytes', 'Content-Length': bytes.length });
  res.end(req.method === 'HEAD' ? undefined : bytes);
}

// Starts the panel; answers {base, requests, start, releaseFilms, stop}.
// `start` is the first second of the generated guide (half-hour programmes).
// With `holdFilms` the film list answers only once releaseFilms() is called,
// as a big panel that takes its time would, however slow the machine is.
export function startXtreamProvider({ start = guideStart(), holdFilms = false } = {}) {
  const requests = [];
  let filmsHeld = holdFilms;
  const heldAnswers = [];
  const releaseFilms = () => {
    filmsHeld = false;
    for (const answer of heldAnswers.splice(0)) answer();
  };
  const live = readFileSync(makeClips().long);
  const film = readFileSync(makeFilmClip());
  let base = '';
  let guide = null;
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    requests.push(req.url);
    const json = (body) => {
      const text = JSON.stringify(body);
      res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
      res.end(text);
    };
    if (url.pathname === '/player_api.php') {
      const answer = () => json(apiAnswer(url, base));
      if (filmsHeld && url.searchParams.get('action') === 'get_vod_streams') return heldAnswers.push(answer);
      return answer();
    }
    if (url.pathname === '/xmltv.php') {
      guide ??= guideXml(XTREAM_CHANNELS, start);
      res.writeHead(200, { 'Content-Type': 'application/xml', 'Content-Length': Buffer.byteLength(guide) });
      return res.end(guide);
    }
    const media = url.pathname.match(/^\/(live|movie|series)\/([^/]+)\/([^/]+)\/(\d+)\.(ts|mp4|m3u8)$/);
    if (media && decodeURIComponent(media[2]) === XTREAM_USER && decodeURIComponent(media[3]) === XTREAM_PASSWORD) {
      if (media[1] === 'live' && media[5] === 'ts') return sendMedia(req, res, live, 'video/mp2t');
      if (media[1] !== 'live' && media[5] === 'mp4') return sendMedia(req, res, film, 'video/mp4');
    }
    res.writeHead(404, { 'Content-Type': 'text/plain' });
    res.end('not found');
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      base = `http://127.0.0.1:${server.address().port}`;
      resolve({
        base,
        requests,
        start,
        releaseFilms,
        stop: () =>
          new Promise((r) => {
            releaseFilms();
            server.closeAllConnections?.();
            server.close(() => r());
          }),
      });
    });
  });
}
