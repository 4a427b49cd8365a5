// A transport for the page's unit tests: records every call and answers
// from a table of handlers; a command without a handler fails the way the
// core does for an unknown name.
import { setTransport, type Args, type Transport } from '../api/transport';

export interface SentCall {
  cmd: string;
  args: Args | undefined;
}

type Handler = (args: Args) => unknown;
// A handler, or the value answered as it is.
type Answer = Handler | string | number | boolean | null | readonly unknown[] | Record<string, unknown>;

export function installFakeTransport(handlers: Record<string, Answer> = {}) {
  const sent: SentCall[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const table = new Map<string, Answer>(Object.entries(handlers));
  const transport: Transport = {
    async invoke(cmd, args) {
      sent.push({ cmd, args });
      if (!table.has(cmd)) throw `Command ${cmd} not found`;
      const h = table.get(cmd);
      return typeof h === 'function' ? await (h as Handler)(args ?? {}) : h;
    },
    async listen(event, listener) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(listener);
      return async () => void listeners.get(event)?.delete(listener);
    },
  };
  setTransport(transport);
  return {
    sent,
    set(cmd: string, handler: Answer) {
      table.set(cmd, handler);
    },
    emit(event: string, payload: unknown) {
      for (const l of [...(listeners.get(event) ?? [])]) l(payload);
    },
    listening: (event: string) => listeners.get(event)?.size ?? 0,
    calls: (cmd: string) => sent.filter((c) => c.cmd === cmd),
    uninstall: () => setTransport(undefined),
  };
}

export type FakeTransport = ReturnType<typeof installFakeTransport>;

// Waits until the microtasks and timers of the moment have run.
export const settle = () => new Promise((r) => setTimeout(r, 0));
