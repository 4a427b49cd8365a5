// Every command of the page goes through `call`: it counts the call in the
// burst guard and hands it to the transport unchanged (no catch, no time-out,
// no retry).
import { transport, type Args } from './transport';

export const BURST_WINDOW_MS = 10_000;
export const BURST_LIMIT = 600;

type Clock = () => number;

export interface BurstGuard {
  count(cmd: string): void;
}

// One fixed window (not a sliding one). When a window reaches the limit, the
// busiest commands are reported once for the page's life.
export function createBurstGuard(report: (message: string) => void, now: Clock = Date.now): BurstGuard {
  let windowStart = now();
  let total = 0;
  let perCommand = new Map<string, number>();
  let reported = false;
  return {
    count(cmd) {
      const t = now();
      if (t - windowStart > BURST_WINDOW_MS) {
        windowStart = t;
        total = 0;
        perCommand = new Map();
      }
      total++;
      perCommand.set(cmd, (perCommand.get(cmd) ?? 0) + 1);
      if (total === BURST_LIMIT && !reported) {
        reported = true;
        const top = [...perCommand.entries()]
          .sort((a, b) => b[1] - a[1])
          .slice(0, 5)
          .map(([name, n]) => `${name}×${n}`)
          .join(', ');
        report(`Rafale d'appels interface→moteur : ${total} en 10 s (${top})`);
      }
    },
  };
}

// The report goes straight to the transport so that it is not counted itself.
export function sendBurstReport(message: string) {
  console.warn(`[orvane] ${message}`);
  const details = `location=${window.location.hash} ua=${navigator.userAgent}`;
  try {
    transport()
      .invoke('report_error', { report: { kind: 'js', message, details, deviceModel: '', osVersion: '' } })
      .catch(() => {});
  } catch {
    // no transport: nothing to report to
  }
}

let guard = createBurstGuard(sendBurstReport);

// For tests: a guard with its own clock and report.
export function replaceBurstGuard(next: BurstGuard) {
  guard = next;
}

// Keys whose value is undefined are left out: the core reads a missing key
// and a null one alike, but only null is sent on purpose.
function defined(args: Args): Args {
  const out: Args = {};
  for (const [key, value] of Object.entries(args)) if (value !== undefined) out[key] = value;
  return out;
}

export function call<T = unknown>(cmd: string, args?: Args): Promise<T> {
  guard.count(cmd);
  try {
    return transport().invoke(cmd, args === undefined ? undefined : defined(args)) as Promise<T>;
  } catch (e) {
    return Promise.reject(e);
  }
}
