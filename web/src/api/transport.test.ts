import { describe, expect, it } from 'vitest';
import { webkitTransport } from './transport';

// The desktop window's side as the page sees it: a message handler that
// answers envelopes, and the event entry point the window calls.
function fakeWindow(answer: (message: any) => unknown) {
  const sent: any[] = [];
  const w = {
    webkit: {
      messageHandlers: {
        orvane: {
          postMessage: async (message: any) => {
            sent.push(message);
            return answer(message);
          },
        },
      },
    },
  } as unknown as Window;
  return { w, sent };
}

const host = { transport: 'webkit' as const, token: 'k'.repeat(20), platform: 'linux', nativePlayer: true };

describe('webkitTransport', () => {
  it('sends the key with every call and unwraps the envelope', async () => {
    const { w, sent } = fakeWindow((m) => (m.cmd === 'bad' ? { error: 'Command bad not found' } : { ok: { v: m.args } }));
    const t = webkitTransport(host, w);
    await expect(t.invoke('get_channel', { id: 'p::1' })).resolves.toEqual({ v: { id: 'p::1' } });
    await expect(t.invoke('bad')).rejects.toBe('Command bad not found');
    expect(sent[0]).toEqual({ key: host.token, cmd: 'get_channel', args: { id: 'p::1' } });
    expect(sent[1].args).toEqual({});
  });

  it('delivers an event only to the listeners of its name until they stop', async () => {
    let nextId = 1;
    const { w, sent } = fakeWindow((m) => ({ ok: m.cmd === 'plugin:event|listen' ? nextId++ : null }));
    const t = webkitTransport(host, w);
    const a: unknown[] = [];
    const b: unknown[] = [];
    const stopA = await t.listen('window:layout', (p) => a.push(p));
    await t.listen('playlist:updated', (p) => b.push(p));
    w.__orvaneEvent!('window:layout', null);
    w.__orvaneEvent!('playlist:updated', { id: 'p' });
    w.__orvaneEvent!('other', 1);
    expect(a).toEqual([null]);
    expect(b).toEqual([{ id: 'p' }]);
    await stopA();
    w.__orvaneEvent!('window:layout', null);
    expect(a).toEqual([null]);
    expect(sent.at(-1)).toEqual({ key: host.token, cmd: 'plugin:event|unlisten', args: { event: 'window:layout', id: 1 } });
  });
});
