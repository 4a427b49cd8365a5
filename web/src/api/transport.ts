// The two roads to the core: the desktop window's message handler, and the
// local server's /ipc and /events. Both answer {ok: value} or {error: text};
// a failure rejects with the core's error text unchanged.
import { hostDescriptor, type HostDescriptor } from './host';

export type Args = Record<string, unknown>;
type Envelope = { ok: unknown } | { error: string };
type Listener = (payload: unknown) => void;

export interface Transport {
  invoke(cmd: string, args?: Args): Promise<unknown>;
  // Registers a listener; answers the function that stops it.
  listen(event: string, listener: Listener): Promise<() => Promise<void>>;
}

function unwrap(reply: unknown): unknown {
  const envelope = reply as Envelope | null;
  if (envelope && typeof envelope === 'object' && 'error' in envelope) throw envelope.error;
  if (envelope && typeof envelope === 'object' && 'ok' in envelope) return envelope.ok;
  throw 'invalid reply from the core';
}

class Listeners {
  private byEvent = new Map<string, Map<number, Listener>>();

  add(event: string, id: number, listener: Listener) {
    if (!this.byEvent.has(event)) this.byEvent.set(event, new Map());
    this.byEvent.get(event)!.set(id, listener);
  }

  remove(event: string, id: number) {
    this.byEvent.get(event)?.delete(id);
  }

  count(event: string) {
    return this.byEvent.get(event)?.size ?? 0;
  }

  deliver(event: string, payload: unknown) {
    for (const listener of [...(this.byEvent.get(event)?.values() ?? [])]) {
      try {
        listener(payload);
      } catch (e) {
        console.error('[orvane] event listener failed', event, e);
      }
    }
  }
}

export function webkitTransport(host: HostDescriptor, w: Window = window): Transport {
  const listeners = new Listeners();
  w.__orvaneEvent = (name, payload) => listeners.deliver(name, payload);
  const invoke = async (cmd: string, args: Args = {}) => {
    const handler = w.webkit?.messageHandlers?.orvane;
    if (!handler) throw 'the desktop bridge is not available';
    return unwrap(await handler.postMessage({ key: host.token, cmd, args }));
  };
  return {
    invoke,
    async listen(event, listener) {
      const id = (await invoke('plugin:event|listen', { event })) as number;
      listeners.add(event, id, listener);
      return async () => {
        listeners.remove(event, id);
        await invoke('plugin:event|unlisten', { event, id });
      };
    },
  };
}

export function httpTransport(host: HostDescriptor, w: Window = window): Transport {
  const listeners = new Listeners();
  const token = host.token;
  let source: EventSource | undefined;
  let nextId = 1;
  const subscribed = new Set<string>();
  const ensureSource = () => {
    if (!source) source = new EventSource(`/events?token=${encodeURIComponent(token)}`);
    return source;
  };
  return {
    async invoke(cmd, args = {}) {
      const response = await w.fetch('/ipc', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Orvane-Token': token },
        body: JSON.stringify({ cmd, args }),
      });
      let reply: unknown;
      try {
        reply = await response.json();
      } catch {
        throw `HTTP ${response.status}`;
      }
      return unwrap(reply);
    },
    async listen(event, listener) {
      const id = nextId++;
      listeners.add(event, id, listener);
      const es = ensureSource();
      if (!subscribed.has(event)) {
        subscribed.add(event);
        es.addEventListener(event, (message) => {
          let payload: unknown = null;
          try {
            payload = JSON.parse((message as MessageEvent<string>).data);
          } catch {
            payload = null;
          }
          listeners.deliver(event, payload);
        });
      }
      return async () => listeners.remove(event, id);
    },
  };
}

let current: Transport | undefined;

export function transport(): Transport {
  if (!current) {
    const host = hostDescriptor();
    if (!host) throw 'no host descriptor: the page was not opened by Orvane Player';
    current = host.transport === 'http' ? httpTransport(host) : webkitTransport(host);
  }
  return current;
}

// Shell operations ("plugin:<area>|<op>") and other raw calls: straight to
// the transport, not counted by the burst guard.
export function invoke<T = unknown>(cmd: string, args?: Args): Promise<T> {
  try {
    return transport().invoke(cmd, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(e);
  }
}

// For tests: a transport of their own in place of the host's.
export function setTransport(next: Transport | undefined) {
  current = next;
}
