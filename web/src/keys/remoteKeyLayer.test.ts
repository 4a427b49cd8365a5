import { describe, expect, it } from 'vitest';
import { createKeyLayer, normalizeKey, type KeyLayerInstance } from './remoteKeyLayer';

// A layer on a hand-driven clock and timers.
function rig(options: { inField?: boolean } = {}) {
  let now = 0;
  const timers: Array<{ at: number; fn: () => void; id: number }> = [];
  let nextId = 1;
  const layer = createKeyLayer({
    now: () => now,
    setTimer: (fn, ms) => {
      const id = nextId++;
      timers.push({ at: now + ms, fn, id });
      return id;
    },
    clearTimer: (id) => {
      const i = timers.findIndex((t) => t.id === id);
      if (i >= 0) timers.splice(i, 1);
    },
    inField: () => options.inField ?? false,
  });
  const seen: string[] = [];
  layer.register((k) => (seen.push(k), true));
  const advance = (ms: number) => {
    now += ms;
    for (const t of [...timers].sort((a, b) => a.at - b.at)) {
      if (t.at <= now) {
        timers.splice(timers.indexOf(t), 1);
        t.fn();
      }
    }
  };
  const down = (key: string, repeat = false) => {
    const e = new KeyboardEvent('keydown', { key, repeat, cancelable: true });
    layer.keyDown(e);
    return e;
  };
  const up = (key: string) => layer.keyUp(new KeyboardEvent('keyup', { key }));
  return { layer, seen, advance, down, up };
}

describe('normalizeKey', () => {
  it.each([
    ['Enter', 'Enter'], ['NumpadEnter', 'Enter'], [' ', 'MediaPlayPause'], ['Escape', 'Back'], ['GoBack', 'Back'],
    ['BrowserBack', 'Back'], ['ContextMenu', 'Menu'], ['PageUp', 'ChannelUp'], ['PageDown', 'ChannelDown'],
    ['ArrowLeft', 'ArrowLeft'], ['ColorF0Red', 'Red'], ['ColorF3Blue', 'Blue'], ['MediaFastForward', 'MediaFastForward'],
    ['Guide', 'Guide'], ['7', 'Digit7'], ['i', 'Info'], ['m', 'Menu'], ['a', null], ['F5', null], ['12', null],
  ])('%j gives %j', (key, name) => expect(normalizeKey({ key, ctrlKey: false, altKey: false, metaKey: false })).toBe(name));

  it('letters with Control give no name', () => {
    expect(normalizeKey({ key: 'i', ctrlKey: true, altKey: false, metaKey: false })).toBeNull();
  });
});

describe('burst filter', () => {
  it('a held arrow moves once, again only after 450 ms, then at most every 90 ms', () => {
    const { seen, advance, down } = rig();
    down('ArrowDown');
    for (let t = 30; t < 450; t += 30) {
      advance(30);
      down('ArrowDown', true);
    }
    expect(seen).toEqual(['ArrowDown']);
    advance(30); // 450 ms after the first press
    down('ArrowDown', true);
    advance(30);
    down('ArrowDown', true); // 30 ms after the last accepted one: dropped
    advance(30);
    down('ArrowDown', true);
    advance(30);
    down('ArrowDown', true); // 90 ms after the last accepted one
    expect(seen).toEqual(['ArrowDown', 'ArrowDown', 'ArrowDown']);
  });

  it('the same key twice within 50 ms counts once; two different keys both count', () => {
    const a = rig();
    a.down('ArrowUp');
    a.advance(50);
    const second = a.down('ArrowUp');
    expect(a.seen).toEqual(['ArrowUp']);
    expect(second.defaultPrevented).toBe(true);
    const b = rig();
    b.down('ArrowUp');
    b.advance(50);
    b.down('ArrowLeft');
    expect(b.seen).toEqual(['ArrowUp', 'ArrowLeft']);
  });

  it('logs accepted, repeated and ignored keys with the time since the previous one', () => {
    const { layer, advance, down } = rig();
    down('ArrowUp');
    advance(40);
    down('ArrowUp', true);
    expect(layer.keyLogText()).toBe('+0ms ArrowUp\n+40ms ArrowUp (répété) ignoré');
  });

  it('keeps the timing but not the keys while a PIN is typed', () => {
    const { layer, advance, down, seen } = rig();
    const release = layer.hideKeysInLog();
    for (const d of '4071') {
      advance(200);
      down(d);
    }
    down('ArrowRight');
    release();
    release(); // twice is harmless
    advance(200);
    down('7');
    expect(seen).toEqual(['Digit4', 'Digit0', 'Digit7', 'Digit1', 'ArrowRight', 'Digit7']);
    expect(layer.keyLogText().split('\n')).toEqual(['+0ms (code PIN)', '+200ms (code PIN)', '+200ms (code PIN)', '+200ms (code PIN)', '+0ms (code PIN)', '+200ms Digit7']);
  });
});

describe('long press of OK', () => {
  function longRig() {
    const r = rig();
    r.layer.setLongPressMode(true);
    return r;
  }

  it('held 700 ms fires LongEnter and no Enter', () => {
    const { seen, advance, down, up } = longRig();
    down('Enter');
    advance(699);
    expect(seen).toEqual([]);
    advance(1);
    up('Enter');
    expect(seen).toEqual(['LongEnter']);
  });

  it('a short press fires Enter on release', () => {
    const { seen, advance, down, up } = longRig();
    down('Enter');
    advance(200);
    up('Enter');
    advance(1000);
    expect(seen).toEqual(['Enter']);
  });

  it('an auto-repeat fires the long press at once', () => {
    const { seen, advance, down, up } = longRig();
    down('Enter');
    advance(300);
    down('Enter', true);
    advance(1000);
    up('Enter');
    expect(seen).toEqual(['LongEnter']);
  });

  it('without long-press mode Enter goes out on key-down', () => {
    const { seen, down } = rig();
    down('Enter');
    expect(seen).toEqual(['Enter']);
  });
});

describe('layers and fields', () => {
  it('asks layer 2, then 1, then 0, newest first within a layer; global keys are told first', () => {
    const layer = createKeyLayer({ inField: () => false });
    const order: string[] = [];
    const take = (name: string, result: boolean) => () => (order.push(name), result);
    layer.register(take('base', true), 0);
    layer.register(take('screen', false), 1);
    const stopDialog = layer.register(take('dialog', false), 1);
    layer.register(take('overlay', false), 2);
    const globals: string[] = [];
    layer.subscribeGlobalKeys((k) => globals.push(k));
    expect(layer.dispatch('Red')).toBe(true);
    expect(order).toEqual(['overlay', 'dialog', 'screen', 'base']);
    expect(globals).toEqual(['Red']);
    stopDialog();
    order.length = 0;
    layer.dispatch('ArrowUp');
    expect(order).toEqual(['overlay', 'screen', 'base']);
    expect(globals).toEqual(['Red']);
  });

  it('in a text field only the up and down arrows, OK and Back reach the screens', () => {
    const { seen, down } = rig({ inField: true });
    for (const key of ['a', 'ArrowLeft', '5', 'ArrowDown', 'Escape', 'Enter']) down(key);
    expect(seen).toEqual(['ArrowDown', 'Back', 'Enter']);
  });

  it('an unhandled arrow outside a field keeps the page from scrolling; an unhandled other key is left alone', () => {
    const layer: KeyLayerInstance = createKeyLayer({ inField: () => false });
    const arrow = new KeyboardEvent('keydown', { key: 'ArrowDown', cancelable: true });
    const info = new KeyboardEvent('keydown', { key: 'Info', cancelable: true });
    layer.keyDown(arrow);
    layer.keyDown(info);
    expect([arrow.defaultPrevented, info.defaultPrevented]).toEqual([true, false]);
  });
});

describe('the installed layer', () => {
  it('a host calling __orvaneKey with Back gets "exit" when no handler takes it, "ok" when one does', async () => {
    const { installKeyLayer, remoteKeyLayer, keyLayerInstalled } = await import('./remoteKeyLayer');
    installKeyLayer();
    installKeyLayer();
    expect(keyLayerInstalled()).toBe(true);
    expect(window.__orvaneKey!('Back')).toBe('exit');
    const stop = remoteKeyLayer.register((k) => k === 'Back');
    expect(window.__orvaneKey!('Back')).toBe('ok');
    stop();
  });
});
