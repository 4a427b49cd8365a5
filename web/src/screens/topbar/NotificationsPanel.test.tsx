import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import type { Recording, Reminder } from '../../api/types';
import { store } from '../../store/store';
import { installFakeTransport } from '../../testing/fakeTransport';
import { flushTurns, useMountedRoot } from '../../testing/mountedRoot';
import { NotificationsPanel } from './NotificationsPanel';

const page = useMountedRoot();
const flush = () => flushTurns();
const rec = (id: string, status: string, title: string): Recording =>
  ({ id, status, title, channelName: 'Info 24', scheduledStart: 1_800_000_000 + Number(id.slice(1)) * 60 }) as Recording;
const reminder = (id: string): Reminder => ({ id, channelId: 'c', channelName: 'Sport 1', title: `Match ${id}`, start: 1_800_000_000, stop: 1_800_003_600 });

describe('NotificationsPanel', () => {
  it('says when there is nothing; lists recordings in progress, the first five scheduled ones and the reminders', () => {
    const onClose = vi.fn();
    page.render(<NotificationsPanel onClose={onClose} />);
    expect(page.host.textContent).toContain('Aucune notification');
    const scheduled = [1, 2, 3, 4, 5, 6].map((n) => rec(`r${n}`, 'scheduled', `Film ${n}`));
    act(() => store.setState({ recordings: [rec('r0', 'recording', 'Journal'), ...scheduled, rec('r9', 'completed', 'Vieux')], reminders: [reminder('m1'), reminder('m2')] }));
    expect(page.host.textContent).not.toContain('Aucune notification');
    expect(page.host.textContent).toContain('Enregistrement en coursJournal · Info 24');
    expect(page.host.querySelectorAll('[data-recording]')).toHaveLength(6);
    expect(page.host.textContent).not.toContain('Film 6');
    expect(page.host.textContent).not.toContain('Vieux');
    expect(page.host.querySelector('[data-reminder="m1"]')?.textContent).toMatch(/^Match m1Rappel · Sport 1 · /);
  });

  it('a recording row opens its recordings list in the live tab and closes the panel', () => {
    const onClose = vi.fn();
    store.setState({ tab: 'movies', recordings: [rec('r1', 'scheduled', 'Film')] });
    page.render(<NotificationsPanel onClose={onClose} />);
    act(() => page.host.querySelector<HTMLButtonElement>('[data-recording="r1"]')!.click());
    expect(store.getState().tab).toBe('live');
    expect(store.getState().liveSection).toEqual({ kind: 'recordings', status: 'scheduled' });
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('deleting a reminder sends its id and reloads the reminders', async () => {
    const fake = installFakeTransport({ delete_reminder: null, list_reminders: [reminder('m2')] });
    store.setState({ reminders: [reminder('m1'), reminder('m2')] });
    page.render(<NotificationsPanel onClose={() => {}} />);
    act(() => page.host.querySelector<HTMLButtonElement>('[data-reminder="m1"] .notif-delete')!.click());
    await flush();
    expect(fake.calls('delete_reminder')[0].args).toEqual({ id: 'm1' });
    expect(page.host.querySelector('[data-reminder="m1"]')).toBeNull();
  });

  it('a press outside closes it, from the turn after opening; presses inside do not', async () => {
    const onClose = vi.fn();
    page.render(<NotificationsPanel onClose={onClose} />);
    document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    expect(onClose).not.toHaveBeenCalled();
    await flush();
    page.host.querySelector('.notif-head')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    expect(onClose).not.toHaveBeenCalled();
    document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    expect(onClose).toHaveBeenCalledOnce();
  });
});
