import { describe, expect, it, vi } from 'vitest';
import { channelOfNumber, createDigitEntry, DIGIT_ENTRY_MS } from './digitEntry';

describe('digit entry', () => {
  it('takes 1 then 2 within 2.5 seconds as channel 12, once, 2.5 seconds after the last digit', () => {
    vi.useFakeTimers();
    const taken: number[] = [];
    const entry = createDigitEntry({ onNumber: (n) => taken.push(n) });
    entry.pushKey('Digit1');
    vi.advanceTimersByTime(2000);
    entry.pushKey('Digit2');
    vi.advanceTimersByTime(DIGIT_ENTRY_MS - 1);
    expect(taken).toEqual([]);
    expect(entry.buffer()).toBe('12');
    vi.advanceTimersByTime(1);
    expect(taken).toEqual([12]);
    expect(entry.buffer()).toBe('');
    vi.advanceTimersByTime(10_000);
    expect(taken).toEqual([12]);
    vi.useRealTimers();
  });

  it('keeps the last four digits and starts again after a pause', () => {
    vi.useFakeTimers();
    const taken: number[] = [];
    const entry = createDigitEntry({ onNumber: (n) => taken.push(n) });
    for (const d of '123456') entry.push(d);
    vi.advanceTimersByTime(DIGIT_ENTRY_MS);
    entry.push(7);
    vi.advanceTimersByTime(DIGIT_ENTRY_MS);
    expect(taken).toEqual([3456, 7]);
    expect(entry.pushKey('ArrowUp')).toBe(false);
    vi.useRealTimers();
  });

  it('finds a channel by its number, else by its place in the list', () => {
    const channels = [{ id: 'a', channelNumber: 5 }, { id: 'b', channelNumber: null }, { id: 'c', channelNumber: 12 }];
    expect(channelOfNumber(channels, 12)?.id).toBe('c');
    expect(channelOfNumber(channels, 2)?.id).toBe('b');
    expect(channelOfNumber(channels, 40)).toBeNull();
  });
});
