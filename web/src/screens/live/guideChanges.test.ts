import { describe, expect, it, vi } from 'vitest';
import { emitPageEvent, PAGE_EVENTS } from '../../store/page';
import { installFakeTransport, settle } from '../../testing/fakeTransport';
import { onGuideChange } from './guideChanges';

describe('onGuideChange', () => {
  it('hears the core guide update and a mapping saved in the page, until stopped', async () => {
    const fake = installFakeTransport({});
    const heard = vi.fn();
    const stop = onGuideChange(heard);
    await settle();
    fake.emit('epg:updated', { playlistId: 'p' });
    emitPageEvent(PAGE_EVENTS.epgMapped, 'p::1');
    expect(heard).toHaveBeenCalledTimes(2);
    stop();
    await settle();
    fake.emit('epg:updated', { playlistId: 'p' });
    emitPageEvent(PAGE_EVENTS.epgMapped, 'p::1');
    expect(heard).toHaveBeenCalledTimes(2);
    expect(fake.listening('epg:updated')).toBe(0);
  });

  it('stopped before the core listener is registered, it never listens', async () => {
    const fake = installFakeTransport({});
    const stop = onGuideChange(() => {});
    stop();
    await settle();
    await settle();
    expect(fake.listening('epg:updated')).toBe(0);
  });
});
