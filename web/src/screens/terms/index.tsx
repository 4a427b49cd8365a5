// The terms gate of the remote platforms: the terms of use in the chosen
// language, the language buttons, "Accepter" and "Refuser et quitter".
import { useRef } from 'react';
import { exitApp, isIos } from '../../api';
import { remoteFocusNavigation } from '../../components/remoteNav/remoteFocusNavigation';
import { currentLanguage, LANGUAGES, setLanguage, translate, useLanguage } from '../../i18n';
import { useKeyHandler } from '../../keys/useKeyHandler';
import { store } from '../../store/store';
import { useRemoteLook } from '../tvkit/useRemoteLook';
import { termsBlocks, termsFor } from './termsText';
import '../tvkit/remote.css';
import './terms.css';

export function TermsGate() {
  const language = useLanguage();
  const ref = useRef<HTMLElement>(null);
  const textRef = useRef<HTMLDivElement>(null);
  const acceptRef = useRef<HTMLButtonElement>(null);
  useRemoteLook('tv', ref);
  remoteFocusNavigation(() => ref.current, true, language);

  const choose = (code: string) => {
    setLanguage(code);
    void store.getState().setSettings({ language: code });
  };
  const accept = () => void store.getState().setSettings({ termsAccepted: 1, language: currentLanguage() });

  // Down in the text scrolls half a screen until its end, then reaches the buttons.
  useKeyHandler((key) => {
    const text = textRef.current;
    if (!text || document.activeElement !== text) return false;
    const step = Math.max(40, text.clientHeight / 2);
    const atEnd = text.scrollTop + text.clientHeight >= text.scrollHeight - 2;
    if (key === 'ArrowDown') {
      if (atEnd) acceptRef.current?.focus();
      else text.scrollBy({ top: step });
      return true;
    }
    if (key === 'ArrowUp' && text.scrollTop > 0) {
      text.scrollBy({ top: -step });
      return true;
    }
    return false;
  });

  return (
    <section className="terms-gate" data-screen="terms" ref={ref}>
      <header className="terms-head">
        <img src="/logo.png" alt="Orvane Player" className="terms-logo" />
        <div className="terms-languages">
          {LANGUAGES.map((l) => (
            <button key={l.code} type="button" className={`remote-btn${l.code === language ? ' chosen' : ''}`} lang={l.code} aria-pressed={l.code === language} onClick={() => choose(l.code)}>
              {l.label}
            </button>
          ))}
        </div>
      </header>
      <div className="terms-text" tabIndex={0} ref={textRef} data-testid="terms-text">
        {termsBlocks(termsFor(language)).map((b, i) => (b.heading ? <h2 key={i}>{b.text}</h2> : <p key={i}>{b.text}</p>))}
      </div>
      <footer className="terms-actions">
        <button type="button" className="remote-btn primary" ref={acceptRef} onClick={accept} autoFocus>
          {translate('Accepter')}
        </button>
        {!isIos() && (
          <button type="button" className="remote-btn" onClick={() => void exitApp()}>
            {translate('Refuser et quitter')}
          </button>
        )}
      </footer>
    </section>
  );
}
