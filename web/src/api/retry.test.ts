import { describe, expect, it } from 'vitest';
import { withRetry } from './retry';

// A task that fails with the given errors in turn, then answers 'done'.
function failing(errors: unknown[]) {
  let runs = 0;
  const task = async () => {
    runs++;
    if (runs <= errors.length) throw errors[runs - 1];
    return 'done';
  };
  return { task, runs: () => runs };
}

function recordSleeps() {
  const sleeps: number[] = [];
  return { sleeps, sleep: async (ms: number) => void sleeps.push(ms) };
}

describe('withRetry', () => {
  it('waits out permission errors: three refusals then success after 1.5 s of waits', async () => {
    const { task, runs } = failing([
      'Command plugin:event|listen not allowed by ACL',
      new Error('event.listen NOT ALLOWED'),
      'acl not ready',
    ]);
    const { sleeps, sleep } = recordSleeps();
    await expect(withRetry(task, 12, 500, sleep)).resolves.toBe('done');
    expect(runs()).toBe(4);
    expect(sleeps).toEqual([500, 500, 500]);
  });

  it('fails at once on any other error, keeping it unchanged', async () => {
    const original = new Error('database is locked');
    for (const error of ['Command x not found', original]) {
      const { task, runs } = failing([error]);
      const { sleeps, sleep } = recordSleeps();
      await expect(withRetry(task, 12, 500, sleep)).rejects.toBe(error);
      expect(runs()).toBe(1);
      expect(sleeps).toEqual([]);
    }
  });

  it('gives up after the given number of runs with the last error', async () => {
    const errors = Array.from({ length: 20 }, (_, i) => `not allowed #${i + 1}`);
    const { task, runs } = failing(errors);
    const { sleeps, sleep } = recordSleeps();
    await expect(withRetry(task, 12, 500, sleep)).rejects.toBe('not allowed #12');
    expect(runs()).toBe(12);
    expect(sleeps).toHaveLength(11);
  });
});
