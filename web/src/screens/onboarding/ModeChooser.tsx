// The first question on a television, set-top box or touch device: how the
// program is driven. The choice is the setting `uiMode`; the root then shows
// that layout.
import { useEffect, useRef, useState } from 'react';
import { Monitor, Smartphone, Tv } from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import { store } from '../../store/store';
import './modeChooser.css';

export type UiMode = 'box' | 'tv' | 'mobile';

export const MODE_CARDS: ReadonlyArray<{ mode: UiMode; Icon: typeof Tv }> = [
  { mode: 'box', Icon: Monitor },
  { mode: 'tv', Icon: Tv },
  { mode: 'mobile', Icon: Smartphone },
];

// "Box" and "Mobile" stay as they are in every language.
function cardTitle(mode: UiMode): string {
  if (mode === 'tv') return translate('Télévision');
  return mode === 'box' ? 'Box' : 'Mobile';
}

function cardText(mode: UiMode): string {
  if (mode === 'box') return translate('Comme un décodeur : la chaîne plein écran, OK pour la liste, menu latéral. Formuler, Fire TV, Google TV…');
  if (mode === 'tv') return translate('Onglets Accueil, TV, Guide, Films, Séries. Pilotage à la télécommande.');
  return translate('Téléphone ou tablette. Navigation tactile.');
}

// The card focused after a key, or null when the key is not the chooser's.
export function modeAfterKey(focused: number, key: string): number | null {
  if (key === 'ArrowLeft' || key === 'ArrowUp') return Math.max(0, focused - 1);
  if (key === 'ArrowRight' || key === 'ArrowDown') return Math.min(MODE_CARDS.length - 1, focused + 1);
  return null;
}

export function ModeChooser() {
  useLanguage();
  const [focused, setFocused] = useState(0);
  const focusedRef = useRef(0);
  focusedRef.current = focused;
  const cards = useRef<Array<HTMLButtonElement | null>>([]);

  const choose = (mode: UiMode) => void store.getState().setSettings({ uiMode: mode });

  useEffect(() => {
    cards.current[focused]?.focus();
  }, [focused]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        choose(MODE_CARDS[focusedRef.current].mode);
        return;
      }
      const next = modeAfterKey(focusedRef.current, e.key);
      if (next === null) return;
      e.preventDefault();
      setFocused(next);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <section className="onboarding mode-chooser" data-screen="mode-chooser">
      <img src="/logo.png" alt="" className="onboarding-logo" />
      <h1>{translate('Comment utilisez-vous Orvane Player ?')}</h1>
      <p className="onboarding-text">
        {translate('Ce choix adapte les menus, la taille du texte et la navigation. Vous pourrez le changer dans Réglages → Affichage.')}
      </p>
      <div className="mode-cards">
        {MODE_CARDS.map(({ mode, Icon }, i) => (
          <button
            key={mode}
            ref={(el) => void (cards.current[i] = el)}
            type="button"
            className={`card mode-card${i === focused ? ' focused' : ''}`}
            data-mode={mode}
            aria-current={i === focused}
            onFocus={() => setFocused(i)}
            onClick={() => choose(mode)}
          >
            <Icon size={40} />
            <strong>{cardTitle(mode)}</strong>
            <span>{cardText(mode)}</span>
          </button>
        ))}
      </div>
    </section>
  );
}
