// Runs a task again while the shell answers with a permission error: at
// start-up its permission system may not be ready yet.
export type Sleep = (ms: number) => Promise<void>;

const defaultSleep: Sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export async function withRetry<T>(task: () => Promise<T>, tries = 12, delay = 500, sleep: Sleep = defaultSleep): Promise<T> {
  let lastError: unknown;
  for (let run = 1; run <= tries; run++) {
    try {
      return await task();
    } catch (e) {
      lastError = e;
      if (!/ACL|not allowed/i.test(errorText(e))) throw e;
      if (run < tries) await sleep(delay);
    }
  }
  throw lastError;
}
