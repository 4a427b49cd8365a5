import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeTransport, type FakeTransport } from '../testing/fakeTransport';
import { createBurstGuard } from './call';
import { api } from './index';

let fake: FakeTransport;
beforeEach(() => {
  fake = installFakeTransport();
});
afterEach(() => fake.uninstall());

type Case = [method: keyof typeof api, args: unknown[], cmd: string, sent: Record<string, unknown> | undefined];

const settings = { theme: 'dark' };
const playlist = { id: 'p', name: 'P' };
const form = { name: 'P', kind: 'm3u' };

// Every method: what it sends, with defaults filled in and nulls sent on purpose.
const CASES: Case[] = [
  ['getSettings', [], 'get_settings', undefined],
  ['setSettings', [settings], 'set_settings', { settings }],
  ['setParentalPin', ['1234', '5678'], 'set_parental_pin', { oldPin: '1234', newPin: '5678' }],
  ['verifyParentalPin', ['1234'], 'verify_parental_pin', { pin: '1234' }],
  ['parentalLock', [], 'parental_lock', undefined],
  ['parentalIsUnlocked', [], 'parental_is_unlocked', undefined],
  ['appInfo', [], 'app_info', undefined],
  ['profileSave', [null, 'Léa', 'fox', true], 'profile_save', { id: null, name: 'Léa', avatar: 'fox', kids: true }],
  ['profileSetPin', ['a', null, '1111'], 'profile_set_pin', { id: 'a', oldPin: null, newPin: '1111' }],
  ['profileCheckPin', ['a', '1111'], 'profile_check_pin', { id: 'a', pin: '1111' }],
  ['profileSelect', ['a', null], 'profile_select', { id: 'a', pin: null }],
  ['profileDelete', ['a', '1111'], 'profile_delete', { id: 'a', pin: '1111' }],
  ['profilesSetAsk', [true], 'profiles_set_ask', { ask: true }],
  ['playbackBeat', [null], 'playback_beat', { kind: null }],
  ['playbackBeat', ['live'], 'playback_beat', { kind: 'live' }],
  ['openPath', ['/x/y.ts'], 'open_path', { path: '/x/y.ts' }],
  ['revealInExplorer', ['/x/y.ts'], 'reveal_in_explorer', { path: '/x/y.ts' }],
  ['listPlaylists', [], 'list_playlists', undefined],
  ['testPlaylistConnection', [form], 'test_playlist_connection', { req: form }],
  ['addPlaylist', [form], 'add_playlist', { req: form }],
  ['updatePlaylist', [playlist], 'update_playlist', { playlist }],
  ['deletePlaylist', ['p'], 'delete_playlist', { id: 'p' }],
  ['refreshPlaylist', ['p'], 'refresh_playlist', { id: 'p', withEpg: true }],
  ['refreshPlaylist', ['p', false], 'refresh_playlist', { id: 'p', withEpg: false }],
  ['isRefreshing', ['p'], 'is_refreshing', { id: 'p' }],
  ['startupRefresh', ['p'], 'startup_refresh', { playlistId: 'p' }],
  ['xtreamAccountInfo', ['p'], 'xtream_account_info', { id: 'p', live: false }],
  ['getLiveCategories', ['p'], 'get_live_categories', { playlistId: 'p', archiveOnly: false }],
  ['getLiveChannels', [{ playlistId: 'p' }], 'get_live_channels', { q: { playlistId: 'p' } }],
  ['getChannel', ['p::1'], 'get_channel', { id: 'p::1' }],
  ['setChannelOrder', ['p', null, true, ['a', 'b']], 'set_channel_order', { playlistId: 'p', categoryId: null, favorites: true, ids: ['a', 'b'] }],
  ['setChannelHidden', ['p', 'p::1', true], 'set_channel_hidden', { playlistId: 'p', channelId: 'p::1', hidden: true }],
  ['getHiddenChannels', ['p'], 'get_hidden_channels', { playlistId: 'p' }],
  ['renameChannel', ['p::1', 'Une'], 'rename_channel', { channelId: 'p::1', name: 'Une' }],
  ['getVodCategories', ['p', 'movie'], 'get_vod_categories', { playlistId: 'p', kind: 'movie' }],
  ['getMovies', [{ offset: 0 }], 'get_movies', { q: { offset: 0 } }],
  ['getSeriesList', [{ offset: 0 }], 'get_series_list', { q: { offset: 0 } }],
  ['getMovie', ['p::1'], 'get_movie', { id: 'p::1', fetchInfo: true }],
  ['getVodExtra', ['movie', 'p::1'], 'get_vod_extra', { kind: 'movie', id: 'p::1' }],
  ['getSeriesDetail', ['p::s1'], 'get_series_detail', { id: 'p::s1', force: false }],
  ['toggleFavorite', ['live', 'p::1'], 'toggle_favorite', { kind: 'live', itemId: 'p::1' }],
  ['setFavoriteOrder', ['live', ['a']], 'set_favorite_order', { kind: 'live', ids: ['a'] }],
  ['setProgress', ['movie', 'p::1', 12.5, 100], 'set_progress', { kind: 'movie', itemId: 'p::1', position: 12.5, duration: 100 }],
  ['getProgress', ['movie', 'p::1'], 'get_progress', { kind: 'movie', itemId: 'p::1' }],
  ['setWatched', ['episode', 'p::e1', true], 'set_watched', { kind: 'episode', itemId: 'p::e1', watched: true }],
  ['continueWatching', ['p'], 'continue_watching', { playlistId: 'p', limit: 50 }],
  ['clearHistory', [null], 'clear_history', { kind: null }],
  ['globalSearch', ['tf1', null], 'global_search', { query: 'tf1', playlistId: null, limit: 100 }],
  ['resolveLiveUrl', ['p::1'], 'resolve_live_url', { channelId: 'p::1', format: null }],
  ['resolveLiveUrl', ['p::1', 'm3u8'], 'resolve_live_url', { channelId: 'p::1', format: 'm3u8' }],
  ['resolveCatchupUrl', ['p::1', 10, 20], 'resolve_catchup_url', { channelId: 'p::1', start: 10, stop: 20 }],
  ['resolveVodUrl', ['movie', 'p::1'], 'resolve_vod_url', { kind: 'movie', id: 'p::1' }],
  ['launchExternalPlayer', ['vlc', 'http://h/s'], 'launch_external_player', { playerId: 'vlc', url: 'http://h/s' }],
  ['playerLaunch', [{ instance: 'main' }], 'player_launch', { req: { instance: 'main' } }],
  ['playerLoad', ['main', 'http://h/s'], 'player_load', { instance: 'main', url: 'http://h/s', title: null, start: null }],
  ['playerLoad', ['main', 'http://h/s', 'T', 30], 'player_load', { instance: 'main', url: 'http://h/s', title: 'T', start: 30 }],
  ['playerCommand', ['main', ['cycle', 'aid']], 'player_command', { instance: 'main', cmd: ['cycle', 'aid'] }],
  ['playerSet', ['main', 'volume', 50], 'player_set', { instance: 'main', prop: 'volume', value: 50 }],
  ['playerGet', ['main', 'volume'], 'player_get', { instance: 'main', prop: 'volume' }],
  ['playerStop', ['main'], 'player_stop', { instance: 'main', quit: false }],
  ['playerState', ['main'], 'player_state', { instance: 'main' }],
  ['playerIsRunning', ['main'], 'player_is_running', { instance: 'main' }],
  ['playerScreenshot', ['main'], 'player_screenshot', { instance: 'main' }],
  ['playerAddSubtitle', ['main', '/s.srt'], 'player_add_subtitle', { instance: 'main', path: '/s.srt' }],
  ['playerAudioDevices', ['main'], 'player_audio_devices', { instance: 'main' }],
  ['playerSetBounds', ['main', { x: 1, y: 2, width: 3, height: 4 }], 'player_set_bounds', { instance: 'main', bounds: { x: 1, y: 2, width: 3, height: 4 } }],
  ['playerShowHost', ['main', false], 'player_show_host', { instance: 'main', visible: false }],
  ['macPlayerCall', ['play'], 'mac_player_call', { cmd: 'play', args: {} }],
  ['listEpgSources', ['p'], 'list_epg_sources', { playlistId: 'p' }],
  ['addEpgSource', ['p', 'Guide', 'http://g/x.xml', null], 'add_epg_source', { playlistId: 'p', name: 'Guide', url: 'http://g/x.xml', filePath: null }],
  ['updateEpgSource', ['s1', { enabled: false, name: 'G' }], 'update_epg_source', { id: 's1', enabled: false, name: 'G' }],
  ['removeEpgSource', ['s1'], 'remove_epg_source', { id: 's1' }],
  ['refreshEpg', ['p'], 'refresh_epg', { playlistId: 'p' }],
  ['getEpgWindow', [['a', 'b'], 1, 2], 'get_epg_window', { channelIds: ['a', 'b'], from: 1, to: 2 }],
  ['searchEpg', ['p', 'journal'], 'search_epg', { playlistId: 'p', query: 'journal', limit: 200 }],
  ['listEpgChannels', ['p', null], 'list_epg_channels', { playlistId: 'p', search: null, limit: 100 }],
  ['getEpgMapping', ['p::1'], 'get_epg_mapping', { channelId: 'p::1' }],
  ['setEpgMapping', ['p::1', null, null], 'set_epg_mapping', { channelId: 'p::1', sourceId: null, epgChannelId: null }],
  ['xtreamShortEpg', ['p::1'], 'xtream_short_epg', { channelId: 'p::1' }],
  ['channelDayEpg', ['p::1', '2026-12-17', 1, 2], 'channel_day_epg', { channelId: 'p::1', day: '2026-12-17', from: 1, to: 2 }],
  ['recordNow', ['p::1'], 'record_now', { channelId: 'p::1', durationSecs: null, title: null }],
  ['recordNow', ['p::1', 600, 'Journal'], 'record_now', { channelId: 'p::1', durationSecs: 600, title: 'Journal' }],
  ['downloadVod', ['movie', 'p::1'], 'download_vod', { kind: 'movie', id: 'p::1' }],
  ['scheduleRecording', ['p::1', 'J', 1, 2], 'schedule_recording', { channelId: 'p::1', title: 'J', start: 1, stop: 2 }],
  ['stopRecording', ['r'], 'stop_recording', { id: 'r' }],
  ['cancelRecording', ['r'], 'cancel_recording', { id: 'r' }],
  ['deleteRecording', ['r', true], 'delete_recording', { id: 'r', deleteFile: true }],
  ['listRecordings', [null], 'list_recordings', { status: null }],
  ['listRecordingRules', [], 'list_recording_rules', undefined],
  ['saveRecordingRules', [[{ keyword: 'x' }]], 'save_recording_rules', { rules: [{ keyword: 'x' }] }],
  ['applyRecordingRules', [], 'apply_recording_rules', undefined],
  ['addReminder', ['p::1', 'J', 1, 2], 'add_reminder', { channelId: 'p::1', title: 'J', start: 1, stop: 2 }],
  ['listReminders', [], 'list_reminders', undefined],
  ['deleteReminder', ['m'], 'delete_reminder', { id: 'm' }],
  ['tmdbSearch', ['movie', 'Dune'], 'tmdb_search', { kind: 'movie', query: 'Dune', year: null }],
  ['tmdbDetails', ['movie', '438631'], 'tmdb_details', { kind: 'movie', id: '438631' }],
  ['tmdbSeason', ['1399', 2], 'tmdb_season', { id: '1399', season: 2 }],
  ['searchByCast', ['Léa Seydoux'], 'search_by_cast', { actor: 'Léa Seydoux', personId: null, playlistId: null, limit: 200 }],
  ['tvmazeSearch', ['Lupin'], 'tvmaze_search', { query: 'Lupin' }],
  ['opensubtitlesSearch', ['Dune', 'fr'], 'opensubtitles_search', { query: 'Dune', lang: 'fr', tmdbId: null, season: null, episode: null }],
  ['opensubtitlesDownload', [42], 'opensubtitles_download', { fileId: 42 }],
  ['traktDeviceCode', [], 'trakt_device_code', undefined],
  ['traktPollToken', ['dc'], 'trakt_poll_token', { deviceCode: 'dc' }],
  ['traktCall', ['GET', '/users/me'], 'trakt_call', { method: 'GET', path: '/users/me', body: null }],
  ['traktScrobble', ['start', { progress: 1 }], 'trakt_scrobble', { action: 'start', body: { progress: 1 } }],
  ['reportError', [{ kind: 'js', message: 'm', details: '', osVersion: '', deviceModel: '' }], 'report_error', { report: { kind: 'js', message: 'm', details: '', osVersion: '', deviceModel: '' } }],
  ['diagnosticsReport', [], 'diagnostics_report', undefined],
  ['backupExport', ['/b.json'], 'backup_export', { path: '/b.json' }],
  ['backupImport', ['/b.json'], 'backup_import', { path: '/b.json' }],
  ['checkAndroidUpdate', [], 'check_android_update', undefined],
];

describe('api', () => {
  it.each(CASES)('%s(%j) sends %s with exactly its keys', async (method, args, cmd, sent) => {
    fake.set(cmd, 'answer');
    const fn = api[method] as (...a: unknown[]) => Promise<unknown>;
    await expect(fn(...args)).resolves.toBe('answer');
    expect(fake.sent).toHaveLength(1);
    expect(fake.sent[0].cmd).toBe(cmd);
    expect(fake.sent[0].args).toStrictEqual(sent);
  });

  it('has one method for each command and no other', () => {
    const covered = new Set(CASES.map((c) => c[0]));
    expect(Object.keys(api).filter((m) => !covered.has(m as keyof typeof api))).toEqual([]);
  });

  it('passes the core error text through unchanged', async () => {
    fake.set('get_channel', () => {
      throw 'Chaîne introuvable';
    });
    await expect(api.getChannel('x')).rejects.toBe('Chaîne introuvable');
    await expect(api.getMovie('x')).rejects.toBe('Command get_movie not found');
  });
});

describe('burst guard', () => {
  function guard() {
    let t = 1_000;
    const reports: string[] = [];
    const g = createBurstGuard((m) => reports.push(m), () => t);
    return { g, reports, at: (ms: number) => (t = ms) };
  }

  it('reports once at the 600th call of a window, with the five busiest commands', () => {
    const { g, reports, at } = guard();
    const names = ['get_channel', 'get_epg_window', 'get_progress', 'set_progress', 'playback_beat', 'get_movie'];
    const weights = [200, 150, 100, 80, 40, 29];
    let n = 0;
    for (const [i, name] of names.entries()) for (let k = 0; k < weights[i]; k++, n++) g.count(name);
    expect(n).toBe(599);
    expect(reports).toEqual([]);
    at(9_000);
    g.count('get_movie');
    expect(reports).toEqual([
      "Rafale d'appels interface→moteur : 600 en 10 s (get_channel×200, get_epg_window×150, get_progress×100, set_progress×80, playback_beat×40)",
    ]);
    // A later window of 1,200 calls reports nothing more.
    at(20_000);
    for (let k = 0; k < 1200; k++) g.count('get_channel');
    expect(reports).toHaveLength(1);
  });

  it('opens a new window 10.001 s after the start, whatever came before', () => {
    const { g, reports, at } = guard();
    for (let k = 0; k < 599; k++) g.count('a');
    at(1_000 + 10_001);
    g.count('a');
    expect(reports).toEqual([]);
    for (let k = 0; k < 598; k++) g.count('a');
    expect(reports).toEqual([]);
    g.count('a');
    expect(reports).toHaveLength(1);
  });

  it('the report of a real burst goes to report_error directly and is not counted', async () => {
    vi.resetModules();
    const { installFakeTransport: install } = await import('../testing/fakeTransport');
    const local = install({ report_error: true, get_channel: null });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { api: freshApi } = await import('./index');
    await Promise.all(Array.from({ length: 600 }, () => freshApi.getChannel('x')));
    await new Promise((r) => setTimeout(r, 0));
    const reports = local.calls('report_error');
    expect(reports).toHaveLength(1);
    const report = (reports[0].args as { report: Record<string, string> }).report;
    expect(report.kind).toBe('js');
    expect(report.message).toBe("Rafale d'appels interface→moteur : 600 en 10 s (get_channel×600)");
    expect(report.details).toMatch(/^location=.* ua=/);
    expect([report.deviceModel, report.osVersion]).toEqual(['', '']);
    expect(warn).toHaveBeenCalledWith(`[orvane] ${report.message}`);
    warn.mockRestore();
    local.uninstall();
  });
});
