// Parental control on the remote layouts: the state of the adult-content
// filter and its actions, with the PIN pad for every code.
import { useEffect, useRef } from 'react';
import { ArrowLeft, Lock } from 'lucide-react';
import { PinPad } from '../../components/pinpad/PinPad';
import { fitRemoteText } from '../../components/remoteNav/fitRemoteText';
import { remoteFocusNavigation } from '../../components/remoteNav/remoteFocusNavigation';
import { translate, translateWith, useLanguage } from '../../i18n';
import { useKeyHandler } from '../../keys/useKeyHandler';
import { parentalStatus, unlockMinutes, type ParentalAction } from './parentalState';
import { useParentalScreen } from './useParentalScreen';
import './parental.css';

export function ParentalScreen({ onBack }: { onBack: () => void }) {
  useLanguage();
  const p = useParentalScreen();
  const ref = useRef<HTMLElement>(null);

  const label = (action: ParentalAction): string => {
    switch (action) {
      case 'define':
        return translate('Définir un code PIN');
      case 'hide':
        return translateWith('Masquer les contenus pour adultes : {value}', { value: translate(p.view.hideAdult ? 'oui' : 'non') });
      case 'unlock':
        return translateWith('Afficher les contenus pour adultes pendant {n} min', { n: unlockMinutes(p.settings) });
      case 'relock':
        return translate('Masquer de nouveau les contenus pour adultes');
      case 'change':
        return translate('Changer le code PIN');
      case 'remove':
        return translate('Supprimer le code PIN');
    }
  };

  const back = () => {
    if (p.question) p.question.answer(null);
    else onBack();
  };
  const backRef = useRef(back);
  backRef.current = back;
  // The pad takes Back itself while it shows.
  useKeyHandler((key) => key === 'Back' && (backRef.current(), true), true, 1);

  useEffect(() => (ref.current ? fitRemoteText(ref.current) : undefined), []);

  const view = p.question ? `pin:${p.question.seq}` : `actions:${p.actions.join(',')}`;
  useEffect(() => {
    const root = ref.current;
    if (!root || p.busy && !p.question) return;
    const target =
      root.querySelector<HTMLElement>('.pinpad-key') ??
      (p.lastAction ? root.querySelector<HTMLElement>(`[data-action="${p.lastAction}"]`) : null) ??
      root.querySelector<HTMLElement>('.parental-actions button');
    target?.focus({ preventScroll: true });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [view, p.busy]);
  remoteFocusNavigation(() => ref.current, true, view);

  return (
    <section className="parental-screen" data-screen="parental" ref={ref}>
      <header className="parental-head">
        <button type="button" className="icon-btn" aria-label={translate('Retour')} title={translate('Retour')} onClick={back}>
          <ArrowLeft size={22} />
        </button>
        <Lock size={22} />
        <h1>{translate('Contrôle parental')}</h1>
      </header>
      <div className="parental-body">
        {p.question ? (
          <PinPad key={p.question.seq} prompt={p.question.prompt} onDone={p.question.answer} />
        ) : (
          <>
            <p className="parental-status">{translate(parentalStatus(p.view))}</p>
            <div className="parental-actions" data-nav-col>
              {p.actions.map((a) => (
                <button key={a} type="button" className="btn" data-action={a} disabled={p.busy} onClick={() => void p.run(a)}>
                  {label(a)}
                </button>
              ))}
            </div>
          </>
        )}
      </div>
    </section>
  );
}
