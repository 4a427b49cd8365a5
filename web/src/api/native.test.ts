import { afterEach, describe, expect, it } from 'vitest';
import { installFakeTransport } from '../testing/fakeTransport';
import { nativePlayer } from './native';
import { hasNativePlayer, isIos, isMacHost, nativeBridgeInCore } from './platform';

function withHost(host: Window['__ORVANE_HOST__']) {
  window.__ORVANE_HOST__ = host;
}

afterEach(() => {
  delete window.__ORVANE_HOST__;
});

const linuxHost = { transport: 'webkit' as const, token: 't'.repeat(20), platform: 'linux', nativePlayer: true };

describe('nativePlayer on this program (host descriptor with the native player)', () => {
  it('sends bridge calls as mac_player_call with cmd and args', async () => {
    withHost(linuxHost);
    const fake = installFakeTransport({ mac_player_call: (a) => (a.cmd === 'recognize_speech' ? {} : null) });
    await nativePlayer.selectTrack('sub', null);
    await nativePlayer.play();
    await nativePlayer.seek(-10, true);
    await expect(nativePlayer.recognizeSpeech()).resolves.toBeNull();
    expect(fake.sent.map((c) => c.args)).toStrictEqual([
      { cmd: 'select_track', args: { kind: 'sub', id: null } },
      { cmd: 'play', args: {} },
      { cmd: 'seek', args: { position: -10, relative: true } },
      { cmd: 'recognize_speech', args: { language: 'fr-FR', prompt: 'Parlez…' } },
    ]);
    fake.uninstall();
  });

  it('listens to the relayed "orvane-player:" events until unregistered', async () => {
    withHost(linuxHost);
    const fake = installFakeTransport();
    const got: unknown[] = [];
    const listener = await nativePlayer.on('state', (p) => got.push(p));
    fake.emit('orvane-player:state', { playing: true });
    await listener.unregister();
    fake.emit('orvane-player:state', { playing: false });
    expect(got).toEqual([{ playing: true }]);
    fake.uninstall();
  });
});

describe('host predicates', () => {
  const nav = (userAgent: string, platform: string, maxTouchPoints: number) => ({ userAgent, platform, maxTouchPoints });
  const ipad = nav('Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15', 'MacIntel', 5);
  const mac = nav('Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15', 'MacIntel', 0);

  it('read the user agent only without a host descriptor', () => {
    expect([isIos(ipad), isMacHost(ipad), hasNativePlayer(ipad)]).toEqual([true, false, true]);
    expect([isIos(mac), isMacHost(mac), nativeBridgeInCore(mac)]).toEqual([false, true, true]);
  });

  it('follow the host descriptor first', () => {
    withHost(linuxHost);
    expect([isIos(ipad), isMacHost(mac), hasNativePlayer(mac), nativeBridgeInCore(ipad)]).toEqual([false, false, true, true]);
    withHost({ ...linuxHost, nativePlayer: false });
    expect([hasNativePlayer(mac), nativeBridgeInCore(mac)]).toEqual([false, false]);
  });
});
