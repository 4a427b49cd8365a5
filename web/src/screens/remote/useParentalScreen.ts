// The parental-control screen's flows: define, change and remove the PIN,
// hide adult content, unlock it for a while and lock it again.
import { useEffect, useState } from 'react';
import { api, errorText } from '../../api';
import { usePinQuestion } from '../../components/pinpad/usePinQuestion';
import { translate } from '../../i18n';
import { useAppStore } from '../../store/hooks';
import { store } from '../../store/store';
import { parentalActions, parentalView, type ParentalAction } from './parentalState';

function fail(text: string) {
  store.getState().toast(translate('Contrôle parental'), text, 'error');
}

async function refreshUnlocked() {
  let unlocked = false;
  try {
    unlocked = (await api.parentalIsUnlocked()) === true;
  } catch {
    // a failure counts as locked
  }
  store.getState().setParentalUnlocked(unlocked);
  return unlocked;
}

async function reloadSettings() {
  store.getState().replaceSettings(await api.getSettings());
}

export function useParentalScreen() {
  const settings = useAppStore((s) => s.settings);
  const unlocked = useAppStore((s) => s.parentalUnlocked);
  const { question, ask } = usePinQuestion();
  const [lastAction, setLastAction] = useState<ParentalAction | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    void refreshUnlocked();
  }, []);

  // A new PIN typed twice; null when cancelled or when the two differ.
  async function askNewPin(): Promise<string | null> {
    const first = await ask(translate('Choisissez un code PIN (4 chiffres ou plus)'));
    if (first === null) return null;
    const again = await ask(translate('Entrez de nouveau le code PIN'));
    if (again === null) return null;
    if (first !== again) {
      fail(translate('Les deux codes sont différents.'));
      return null;
    }
    return first;
  }

  // Checks a code; the timed unlock it opens is closed again when the
  // content was locked before.
  async function checkKeepingLock(prompt: string): Promise<string | null> {
    const pin = await ask(translate(prompt));
    if (pin === null) return null;
    const wasUnlocked = await refreshUnlocked();
    if (!(await api.verifyParentalPin(pin))) {
      fail(translate('Code incorrect.'));
      return null;
    }
    if (!wasUnlocked) await api.parentalLock();
    return pin;
  }

  const steps: Record<ParentalAction, () => Promise<void>> = {
    async define() {
      const pin = await askNewPin();
      if (pin === null) return;
      if (!(await api.setParentalPin(null, pin))) return fail(translate('Code incorrect.'));
      await api.parentalLock();
      await reloadSettings();
      await refreshUnlocked();
      store.getState().toast(translate('Code PIN enregistré'), '', 'success');
    },
    async hide() {
      if ((await checkKeepingLock('Entrez le code PIN')) === null) return;
      const current = store.getState().settings;
      if (current) await store.getState().setSettings({ parental: { ...current.parental, hideAdult: !current.parental.hideAdult } });
      await refreshUnlocked();
    },
    async unlock() {
      const pin = await ask(translate('Entrez le code PIN'));
      if (pin === null) return;
      if (!(await api.verifyParentalPin(pin))) fail(translate('Code incorrect.'));
      await refreshUnlocked();
    },
    async relock() {
      await api.parentalLock();
      await refreshUnlocked();
    },
    async change() {
      const old = await checkKeepingLock('Entrez le code PIN actuel');
      if (old === null) return;
      const pin = await askNewPin();
      if (pin === null) return;
      if (!(await api.setParentalPin(old, pin))) return fail(translate('Code incorrect.'));
      await reloadSettings();
      store.getState().toast(translate('Code PIN enregistré'), '', 'success');
    },
    async remove() {
      const old = await ask(translate('Entrez le code PIN actuel'));
      if (old === null) return;
      if (!(await api.setParentalPin(old, null))) return fail(translate('Code incorrect.'));
      await reloadSettings();
      await refreshUnlocked();
      store.getState().toast(translate('Code PIN supprimé'), '', 'success');
    },
  };

  async function run(action: ParentalAction) {
    if (busy) return;
    setLastAction(action);
    setBusy(true);
    try {
      await steps[action]();
    } catch (e) {
      fail(errorText(e));
    } finally {
      setBusy(false);
    }
  }

  const view = parentalView(settings, unlocked);
  return { settings, view, actions: parentalActions(view), question, lastAction, busy, run };
}
