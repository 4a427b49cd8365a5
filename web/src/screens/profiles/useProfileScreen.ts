// The profile screen's state and its flows: pick a profile (with its PIN),
// edit or create one, set, change or remove a PIN, delete a profile and the
// start-up question. Every flow asks codes through the PIN pad and maps the
// core's failures to a toast titled "Profils".
import { useRef, useState } from 'react';
import { api, type Profile, type Profiles } from '../../api';
import { newProfileAvatar, profileDisplayName } from '../../components/avatars/avatars';
import { usePinQuestion } from '../../components/pinpad/usePinQuestion';
import { translate, translateWith } from '../../i18n';
import { useAppStore } from '../../store/hooks';
import { store } from '../../store/store';
import { profileErrorText } from './profileErrors';

export interface EditedProfile {
  id: string | null;
  name: string;
  avatar: string;
  kids: boolean;
}

export type ProfileView = 'pick' | 'edit' | 'pin';

export const MAIN_PROFILE_ID = 'main';

export const hasPin = (p: Pick<Profile, 'pinHash'> | null | undefined) => p?.pinHash != null && p.pinHash !== '';

const EMPTY: Profiles = { list: [], current: '', askAtStartup: false };

function profilesOf(settings: { profiles?: Profiles } | null): Profiles {
  const p = settings?.profiles;
  return p && Array.isArray(p.list) ? p : EMPTY;
}

// The current profile: the listed one whose id is `current`, else the first.
export function currentProfile(profiles: Profiles): Profile | null {
  const list = Array.isArray(profiles.list) ? profiles.list : [];
  return list.find((p) => p.id === profiles.current) ?? list[0] ?? null;
}

const latestProfiles = () => profilesOf(store.getState().settings);
const findProfile = (id: string | null) => latestProfiles().list.find((p) => p.id === id) ?? null;

function fail(error: unknown) {
  store.getState().toast(translate('Profils'), profileErrorText(error), 'error');
}

function wrongCode() {
  store.getState().toast(translate('Profils'), translate('Code incorrect.'), 'error');
}

function success(text: string) {
  store.getState().toast(translate(text), '', 'success');
}

export function useProfileScreen() {
  const profiles = useAppStore((s) => profilesOf(s.settings));
  const gate = useAppStore((s) => s.profileGate);
  const [manage, setManage] = useState(false);
  const [editor, setEditor] = useState<EditedProfile | null>(null);
  const { question: pin, ask } = usePinQuestion();
  const [busy, setBusyState] = useState(false);
  const [lastChosen, setLastChosen] = useState<string | null>(null);
  const [deleteArmed, setDeleteArmed] = useState(false);
  const busyRef = useRef(false);
  // The code of the profile being edited, just given: setting or removing
  // its PIN does not ask for it again.
  const remembered = useRef<{ id: string; pin: string } | null>(null);

  const setBusy = (on: boolean) => {
    busyRef.current = on;
    setBusyState(on);
  };

  const askProfileCode = (p: Profile) => ask(translateWith('Code PIN de {name}', { name: profileDisplayName(p) }));

  // The old code for a PIN change or a deletion: none without a PIN, the
  // remembered one when it belongs to the profile, else asked. undefined: cancelled.
  async function oldCode(p: Profile): Promise<string | null | undefined> {
    if (!hasPin(p)) return null;
    if (remembered.current?.id === p.id) return remembered.current.pin;
    const code = await ask(translate('Entrez le code PIN actuel'));
    return code === null ? undefined : code;
  }

  async function reloadSettings() {
    store.getState().replaceSettings(await api.getSettings());
  }

  async function pick(p: Profile) {
    if (busyRef.current) return;
    setLastChosen(p.id);
    const st = store.getState();
    if (st.profileGate === 'switch' && p.id === currentProfile(latestProfiles())?.id) {
      st.closeProfiles();
      return;
    }
    let code: string | null = null;
    if (hasPin(p)) {
      code = await askProfileCode(p);
      if (code === null) return;
    }
    setBusy(true);
    try {
      if (!(await api.profileSelect(p.id, code))) {
        wrongCode();
        return;
      }
      await reloadSettings();
      await store.getState().reloadPlaylists();
      let unlocked = false;
      try {
        unlocked = (await api.parentalIsUnlocked()) === true;
      } catch {
        // a failure counts as locked
      }
      store.getState().setParentalUnlocked(unlocked);
      store.getState().closeProfiles();
    } catch (e) {
      fail(e);
    } finally {
      setBusy(false);
    }
  }

  async function edit(p: Profile | null) {
    if (busyRef.current) return;
    remembered.current = null;
    setLastChosen(p?.id ?? null);
    if (p && hasPin(p) && p.id !== currentProfile(latestProfiles())?.id) {
      const code = await askProfileCode(p);
      if (code === null) return;
      setBusy(true);
      try {
        if (!(await api.profileCheckPin(p.id, code))) {
          wrongCode();
          return;
        }
      } catch (e) {
        fail(e);
        return;
      } finally {
        setBusy(false);
      }
      remembered.current = { id: p.id, pin: code };
    }
    setDeleteArmed(false);
    setEditor(
      p
        ? { id: p.id, name: p.name ?? '', avatar: p.avatar, kids: p.kids === true }
        : { id: null, name: '', avatar: newProfileAvatar(latestProfiles().list.length), kids: false },
    );
  }

  async function save() {
    if (!editor || busyRef.current) return;
    setBusy(true);
    try {
      const saved = await api.profileSave(editor.id, editor.name, editor.avatar, editor.kids);
      store.getState().replaceSettings(saved);
      setEditor(null);
      setManage(false);
    } catch (e) {
      fail(e);
    } finally {
      setBusy(false);
    }
  }

  async function changePin(remove: boolean) {
    const p = editor?.id ? findProfile(editor.id) : null;
    if (!p || busyRef.current) return;
    const old = await oldCode(p);
    if (old === undefined) return;
    let next: string | null = null;
    if (!remove) {
      const first = await ask(translate('Choisissez un code PIN (4 chiffres ou plus)'));
      if (first === null) return;
      const again = await ask(translate('Entrez de nouveau le code PIN'));
      if (again === null) return;
      if (first !== again) {
        store.getState().toast(translate('Profils'), translate('Les deux codes sont différents.'), 'error');
        return;
      }
      next = first;
    }
    setBusy(true);
    try {
      if (!(await api.profileSetPin(p.id, old, next))) {
        // The remembered code no longer holds: ask for it next time.
        if (remembered.current?.id === p.id) remembered.current = null;
        wrongCode();
        return;
      }
      remembered.current = next === null ? null : { id: p.id, pin: next };
      await reloadSettings();
      success(next === null ? 'Code PIN supprimé' : 'Code PIN enregistré');
    } catch (e) {
      fail(e);
    } finally {
      setBusy(false);
    }
  }

  async function remove() {
    const p = editor?.id ? findProfile(editor.id) : null;
    if (!p || busyRef.current) return;
    if (!deleteArmed) {
      setDeleteArmed(true);
      return;
    }
    const old = await oldCode(p);
    if (old === undefined) return;
    setBusy(true);
    try {
      if (!(await api.profileDelete(p.id, old))) {
        if (remembered.current?.id === p.id) remembered.current = null;
        wrongCode();
        return;
      }
      remembered.current = null;
      await reloadSettings();
      setEditor(null);
      setDeleteArmed(false);
      success('Profil supprimé');
    } catch (e) {
      fail(e);
    } finally {
      setBusy(false);
    }
  }

  async function toggleAsk() {
    if (busyRef.current) return;
    setBusy(true);
    try {
      store.getState().replaceSettings(await api.profilesSetAsk(!latestProfiles().askAtStartup));
    } catch (e) {
      fail(e);
    } finally {
      setBusy(false);
    }
  }

  // Back button, Escape or the remote's Back; answers whether it did anything.
  function back(): boolean {
    if (pin) {
      pin.answer(null);
      return true;
    }
    if (editor) {
      setEditor(null);
      return true;
    }
    if (manage) {
      setManage(false);
      return true;
    }
    if (store.getState().profileGate === 'switch') {
      store.getState().closeProfiles();
      return true;
    }
    return false;
  }

  const view: ProfileView = pin ? 'pin' : editor ? 'edit' : 'pick';
  const current = currentProfile(profiles);
  return {
    profiles,
    current,
    gate,
    view,
    manage,
    setManage,
    editor,
    updateEditor: (change: Partial<EditedProfile>) => setEditor((e) => (e ? { ...e, ...change } : e)),
    pin,
    busy,
    lastChosen,
    deleteArmed,
    pick,
    edit,
    save,
    changePin,
    remove,
    toggleAsk,
    back,
  };
}

export type ProfileScreenState = ReturnType<typeof useProfileScreen>;
