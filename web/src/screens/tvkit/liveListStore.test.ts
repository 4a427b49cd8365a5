import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { store, initialState } from '../../store/store';
import { installFakeTransport, type FakeTransport } from '../../testing/fakeTransport';
import { BOX_GROUP_LIMIT, CHANNEL_LIMIT, createLiveListStore } from './liveListStore';

let fake: FakeTransport;
const channels = (n: number) => Array.from({ length: n }, (_, i) => ({ id: `c${i}`, name: `Chaîne ${i}` }));

beforeEach(() => {
  store.setState(initialState());
  fake = installFakeTransport({
    get_live_categories: [{ categoryId: 'sport', name: 'Sport', count: 250 }],
    get_live_channels: (args) => {
      const q = (args as { q: { limit: number } }).q;
      return { items: channels(Math.min(250, q.limit)), total: 250 };
    },
  });
});
afterEach(() => fake.uninstall());

const asked = () => fake.calls('get_live_channels').map((c) => (c.args as { q: { limit: number; categoryId: string | null } }).q);

describe('live list channel limit', () => {
  it('the box loads 200 channels a group; going back to whole sections reloads them', async () => {
    const list = createLiveListStore();
    await list.setLimit(BOX_GROUP_LIMIT);
    expect(asked()).toEqual([]);
    await list.setPlaylist('p1');
    await list.select(3);
    expect(asked().map((q) => [q.categoryId, q.limit])).toEqual([
      [null, BOX_GROUP_LIMIT],
      ['sport', BOX_GROUP_LIMIT],
    ]);
    expect(list.store.getState().channels).toHaveLength(200);
    await list.setLimit(BOX_GROUP_LIMIT);
    expect(asked()).toHaveLength(2);
    await list.setLimit(CHANNEL_LIMIT);
    expect(asked().at(-1)).toMatchObject({ categoryId: 'sport', limit: CHANNEL_LIMIT });
    expect(list.store.getState().channels).toHaveLength(250);
  });

  it('an earlier reply that arrives after a newer one is dropped', async () => {
    const list = createLiveListStore();
    await list.setPlaylist('p1');
    let release: () => void = () => {};
    fake.set('get_live_channels', () => new Promise((resolve) => (release = () => resolve({ items: channels(250), total: 250 }))));
    const slow = list.setLimit(BOX_GROUP_LIMIT);
    fake.set('get_live_channels', { items: channels(200), total: 250 });
    await list.reloadChannels();
    release();
    await slow;
    expect(list.store.getState().channels).toHaveLength(200);
  });
});
