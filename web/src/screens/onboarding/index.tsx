// The first screen without any playlist. First form: the welcome and the
// three kinds of source, each opening the playlist form.
import { useLanguage, translate } from '../../i18n';
import { store } from '../../store/store';

const KINDS = [
  { kind: 'xtream', title: 'Xtream Codes', text: 'Serveur, identifiant, mot de passe' },
  { kind: 'm3u', title: 'Liste M3U', text: 'URL ou fichier local + EPG' },
  { kind: 'stalker', title: 'Portail Stalker', text: 'Adresse du portail + MAC' },
];

export function Onboarding() {
  useLanguage();
  return (
    <section className="onboarding" data-screen="onboarding">
      <img src="/logo.png" alt="" className="onboarding-logo" />
      <h1>{translate('Bienvenue dans Orvane Player')}</h1>
      <div className="onboarding-cards">
        {KINDS.map((k) => (
          <button key={k.kind} className="card" data-kind={k.kind} onClick={() => store.getState().setAddPlaylistOpen(true)}>
            <strong>{translate(k.title)}</strong>
            <span>{translate(k.text)}</span>
          </button>
        ))}
      </div>
    </section>
  );
}

export function ModeChooser() {
  return <section className="onboarding" data-screen="mode-chooser" />;
}
