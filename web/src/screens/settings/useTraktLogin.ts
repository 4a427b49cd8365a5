// The Trakt device login: ask a code, show it, open the authorisation page,
// then poll until the account is linked. Polling ends with the page.
import { useEffect, useRef, useState } from 'react';
import { api, errorText, openUrl, type Settings } from '../../api';
import { store } from '../../store/store';

export interface PendingLogin {
  deviceCode: string;
  userCode: string;
  verificationUrl: string;
  interval: number;
}

function pendingOf(reply: unknown): PendingLogin {
  const r = (reply ?? {}) as Record<string, unknown>;
  const interval = Number(r.interval);
  return {
    deviceCode: String(r.device_code ?? ''),
    userCode: String(r.user_code ?? ''),
    verificationUrl: String(r.verification_url ?? ''),
    interval: Number.isFinite(interval) && interval > 0 ? interval : 5,
  };
}

export function useTraktLogin() {
  const [pending, setPending] = useState<PendingLogin | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const live = useRef(true);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
      if (timer.current) clearTimeout(timer.current);
    };
  }, []);

  const poll = (login: PendingLogin, delaySecs: number) => {
    timer.current = setTimeout(async () => {
      if (!live.current) return;
      try {
        const linked = await api.traktPollToken(login.deviceCode);
        if (!live.current) return;
        if (!linked) {
          poll(login, Math.max(5, login.interval));
          return;
        }
        const fresh = await api.getSettings();
        await store.getState().setSettings((current: Settings) => ({ ...current, metadata: fresh.metadata }));
        setPending(null);
        store.getState().toast('Compte Trakt associé', '', 'success');
      } catch (e) {
        if (!live.current) return;
        setPending(null);
        store.getState().toast('Trakt', errorText(e), 'error');
      }
    }, delaySecs * 1000);
  };

  const start = async () => {
    try {
      const login = pendingOf(await api.traktDeviceCode());
      if (!live.current) return;
      setPending(login);
      await openUrl(login.verificationUrl);
      poll(login, login.interval);
    } catch (e) {
      store.getState().toast('Trakt', errorText(e), 'error');
    }
  };

  return { pending, start };
}
