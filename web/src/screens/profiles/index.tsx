// The profile screen "Qui regarde ?": pick the profile that watches, and
// create, edit, protect and delete profiles. On the television platforms it
// takes the remote look and the remote-control navigation.
import { useEffect, useRef } from 'react';
import { ArrowLeft, Users } from 'lucide-react';
import { isRemotePlatform } from '../../api';
import { PinPad } from '../../components/pinpad/PinPad';
import { fitRemoteText } from '../../components/remoteNav/fitRemoteText';
import { remoteFocusNavigation } from '../../components/remoteNav/remoteFocusNavigation';
import { translate, useLanguage } from '../../i18n';
import { installKeyLayer } from '../../keys/remoteKeyLayer';
import { useKeyHandler } from '../../keys/useKeyHandler';
import { useAppStore } from '../../store/hooks';
import { ProfileEditor } from './ProfileEditor';
import { ProfilePicker } from './ProfilePicker';
import { useProfileScreen, type ProfileScreenState } from './useProfileScreen';
import './profiles.css';

// The classes of the chosen remote look on the document root.
export function remoteLookClasses(uiMode: string): string[] {
  if (uiMode === 'box') return ['tv', 'box'];
  if (uiMode === 'mobile') return ['tv', 'tv-mobile', 'mobile'];
  return ['tv'];
}

function title(s: ProfileScreenState): string {
  if (s.editor) return s.editor.id ? translate('Modifier le profil') : translate('Nouveau profil');
  if (s.manage) return translate('Gérer les profils');
  return translate('Qui regarde ?');
}

// Where the focus goes when the view changes and it is not inside the screen.
function focusTarget(root: HTMLElement, s: ProfileScreenState): HTMLElement | null {
  if (s.view === 'pin') return root.querySelector('.pinpad-key');
  if (s.view === 'edit') return root.querySelector(s.editor?.id ? '[data-action="save"]' : 'input[data-field="name"]');
  const tiles = [...root.querySelectorAll<HTMLElement>('.profile-tile')];
  const tile = (id: string | null | undefined) => (id ? tiles.find((el) => el.dataset.profile === id) : undefined);
  return tile(s.lastChosen) ?? tile(s.current?.id) ?? tiles[0] ?? null;
}

export function ProfileScreen() {
  useLanguage();
  const s = useProfileScreen();
  const remote = useAppStore((st) => isRemotePlatform(st.platform));
  const uiMode = useAppStore((st) => (typeof st.settings?.uiMode === 'string' ? st.settings.uiMode : ''));
  const ref = useRef<HTMLElement>(null);
  const back = useRef(s.back);
  back.current = s.back;

  useEffect(() => {
    const root = ref.current;
    if (!root || s.busy || root.contains(document.activeElement)) return;
    const el = focusTarget(root, s);
    el?.focus({ preventScroll: true });
    el?.scrollIntoView?.({ block: 'nearest' });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [s.view, s.busy, s.manage, s.pin?.seq]);

  // Escape goes back on the desktop; the remote's Back on the television.
  useEffect(() => {
    if (remote) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.defaultPrevented) return;
      if (back.current()) e.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [remote]);
  useKeyHandler((key) => key === 'Back' && back.current(), remote, 1);

  useEffect(() => {
    if (!remote) return;
    installKeyLayer();
    const classes = remoteLookClasses(uiMode);
    document.documentElement.classList.add(...classes);
    const stopFit = ref.current ? fitRemoteText(ref.current) : () => {};
    return () => {
      stopFit();
      document.documentElement.classList.remove(...classes);
    };
  }, [remote, uiMode]);
  remoteFocusNavigation(() => ref.current, remote && !s.busy, `${s.view}:${s.manage}:${s.pin?.seq ?? ''}`);

  const showBack = s.view !== 'pick' || s.manage || s.gate === 'switch';
  return (
    <section className={`profiles${remote ? ' remote' : ''}`} data-screen="profiles" data-view={s.view} ref={ref}>
      <header className="profiles-head">
        {showBack ? (
          <button type="button" className="icon-btn profiles-back" aria-label={translate('Retour')} title={translate('Retour')} onClick={() => s.back()}>
            <ArrowLeft size={22} />
          </button>
        ) : (
          <img src="/logo.png" alt="Orvane Player" className="profiles-logo" />
        )}
        <Users size={24} className="profiles-icon" />
        <h1>{title(s)}</h1>
      </header>
      <div className="profiles-body">
        {s.pin ? (
          <PinPad key={s.pin.seq} prompt={s.pin.prompt} onDone={s.pin.answer} />
        ) : s.editor ? (
          <ProfileEditor s={s} editor={s.editor} />
        ) : (
          <ProfilePicker s={s} />
        )}
      </div>
    </section>
  );
}
export { ProfileChip } from './ProfileChip';
