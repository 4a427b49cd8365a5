import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { PlayerState } from '../api';
import { initialState, store, type PlayingItem } from '../store/store';
import { installFakeTransport, type FakeTransport } from '../testing/fakeTransport';
import { deviceFacts } from './deviceFacts';
import { playbackSummary } from './playbackSummary';
import { playerLogText, pushPlayerLog, PLAYER_LOG_LIMIT } from './playerLogs';
import { redactUrls } from './redact';
import { reportUiError } from './reportUiError';

let fake: FakeTransport;
beforeEach(() => {
  fake = installFakeTransport({ report_error: true });
  store.setState(initialState());
  window.__playerLogs = [];
});
afterEach(() => fake.uninstall());

const sentReports = () => fake.calls('report_error').map((c) => (c.args as { report: Record<string, string> }).report);

describe('reportUiError', () => {
  it('sends a distinct automatic error once; manual reports always go', async () => {
    await expect(reportUiError('js', 'TypeError: x is undefined', 'stack')).resolves.toBe(true);
    await expect(reportUiError('js', 'TypeError: x is undefined', 'other stack')).resolves.toBe(false);
    await expect(reportUiError('player', 'TypeError: x is undefined')).resolves.toBe(true);
    await reportUiError('manual', "Rapport envoyé par l'utilisateur");
    await reportUiError('manual', "Rapport envoyé par l'utilisateur");
    expect(sentReports().map((r) => r.kind)).toEqual(['js', 'player', 'manual', 'manual']);
    expect(sentReports()[0]).toEqual({ kind: 'js', message: 'TypeError: x is undefined', details: 'stack', osVersion: '', deviceModel: '' });
  });

  it('the dedupe key is the kind and the first 160 characters of the message', async () => {
    const long = 'e'.repeat(160);
    await reportUiError('js', `${long}A`);
    await expect(reportUiError('js', `${long}B`)).resolves.toBe(false);
  });

  it('a manual report on the desktop carries the playback and the player log, but no key log', async () => {
    pushPlayerLog({ level: 'warn', text: 'buffer underrun' }, Date.UTC(2026, 11, 17, 8, 5, 9));
    await reportUiError('manual', "Rapport envoyé par l'utilisateur", 'DIAG');
    expect(sentReports()[0].details).toBe(
      '--- lecture ---\nen cours : rien\nimport de liste ou de guide : aucun\n\n' +
        '--- journal du lecteur ---\n08:05:09 [warn] buffer underrun\n\nDIAG',
    );
  });

  it('answers false when the command fails', async () => {
    fake.set('report_error', () => {
      throw 'réseau';
    });
    await expect(reportUiError('js', 'autre erreur')).resolves.toBe(false);
  });
});

describe('addresses in reports', () => {
  it.each([
    ['Lecture impossible : http://user:pw@panel.example:8080/live/u/p/1.ts', 'Lecture impossible : http://panel.example:8080/…'],
    ['HLS https://cdn.example/a/b.m3u8?token=xyz, retry', 'HLS https://cdn.example/…, retry'],
    ['rtmp://host/app/key and udp://@239.0.0.1:1234', 'rtmp://host/… and udp://239.0.0.1:1234/…'],
    ['see https://example.org/ or https://example.org', 'see https://example.org/ or https://example.org'],
    ['no address here: 12:30', 'no address here: 12:30'],
  ])('%s', (text, redacted) => expect(redactUrls(text)).toBe(redacted));

  it('reports never carry a stream address, also from the player log', async () => {
    pushPlayerLog({ level: 'error', text: 'access: http://panel.example/live/alice/secret/9.ts failed' }, 0);
    await reportUiError('player', 'Lecture impossible (live) : http://panel.example/live/alice/secret/9.ts', '');
    await reportUiError('manual', "Rapport envoyé par l'utilisateur");
    for (const r of sentReports()) expect(JSON.stringify(r)).not.toMatch(/alice|secret/);
    expect(sentReports()[0].message).toBe('Lecture impossible (live) : http://panel.example/…');
  });
});

describe('player log', () => {
  it('keeps the 200 most recent lines; lines without a time show none', () => {
    for (let i = 0; i < PLAYER_LOG_LIMIT + 5; i++) pushPlayerLog({ level: 'info', text: `l${i}` }, 0);
    expect(window.__playerLogs).toHaveLength(PLAYER_LOG_LIMIT);
    expect(window.__playerLogs![0].text).toBe('l5');
    window.__playerLogs!.push({ at: NaN, level: 'error', text: 'sans heure' });
    expect(playerLogText(2)).toBe('00:00:00 [info] l204\n[error] sans heure');
  });
});

describe('playback summary', () => {
  const playing: PlayingItem = { kind: 'live', id: 'p::1', title: 'TF1', logo: null, url: 'http://secret.example/stream?token=abc', startedAt: 0 };
  const player = {
    playing: true, paused: false, buffering: false, videoWidth: 1920, videoHeight: 1080, fps: 25, videoCodec: 'h264',
    hwdecCurrent: 'vaapi', audioCodec: 'aac', droppedFrames: 3, demuxerCacheDuration: 4.26, bandwidth: 12_300_000,
    url: 'http://secret.example/stream?token=abc',
  } as unknown as PlayerState;

  it('describes what plays, never with its address', () => {
    const text = playbackSummary({ playing, player, refreshing: { p: 'Chaînes…' }, epgStage: { p: 'Mise à jour du guide TV…' } }, 7.4 * 60000);
    expect(text).toBe(
      [
        'en cours : live, en lecture, depuis 7 min',
        'vidéo : 1920×1080 25 i/s h264 · décodeur vaapi',
        'audio : aac · décodeur ? · sortie ?',
        'images perdues : 3 · rebufferings : ? · sous-alimentations audio : ? · erreurs de chargement : ?',
        'tampon : 4.3 s · débit estimé de la ligne : 12.3 Mbit/s',
        'import de liste ou de guide : Chaînes… ; Mise à jour du guide TV…',
      ].join('\n'),
    );
    expect(text).not.toContain('secret.example');
  });
});

describe('device facts', () => {
  it.each([
    ['Mozilla/5.0 (Linux; Android 12; SM-T500 Build/SP1A) AppleWebKit', '', 0, 'Android 12', 'SM-T500'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', '', 0, 'Windows NT 10.0', ''],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X)', '', 0, 'iOS 17.2', ''],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', 'MacIntel', 5, 'iPadOS', ''],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'Linux x86_64', 0, '', ''],
  ])('%s', (ua, platform, touch, os, model) => expect(deviceFacts(ua, platform, touch)).toEqual({ osVersion: os, deviceModel: model }));
});
