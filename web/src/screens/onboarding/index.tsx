// The first screen without any playlist: what the program is, the three
// kinds of source (each opening the playlist form on that kind) and
// restoring a backup.
import { ArchiveRestore } from 'lucide-react';
import { useLanguage, translate } from '../../i18n';
import { PlaylistFormDialog } from '../dialogs/PlaylistForm';
import type { SourceKind } from '../dialogs/playlistRequest';
import { useOnboarding } from './useOnboarding';

const KINDS: Array<{ kind: SourceKind; title: string; text: string }> = [
  { kind: 'xtream', title: 'Xtream Codes', text: 'Serveur, identifiant, mot de passe' },
  { kind: 'm3u', title: 'Liste M3U', text: 'URL ou fichier local + EPG' },
  { kind: 'stalker', title: 'Portail Stalker', text: 'Adresse du portail + MAC' },
];

export function Onboarding() {
  useLanguage();
  const o = useOnboarding();
  return (
    <section className="onboarding" data-screen="onboarding">
      <img src="/logo.png" alt="" className="onboarding-logo" />
      <h1>{translate('Bienvenue dans Orvane Player')}</h1>
      <p className="onboarding-text">
        {translate('Lecteur IPTV')}{' '}
        {translate('par tarnovelt. Cette application ne fournit aucune chaîne ni contenu : ajoutez vos propres listes de lecture et sources.')}
      </p>
      <div className="onboarding-cards">
        {KINDS.map((k) => (
          <button key={k.kind} className="card" data-kind={k.kind} onClick={() => o.choose(k.kind)}>
            <strong>{translate(k.title)}</strong>
            <span>{translate(k.text)}</span>
          </button>
        ))}
      </div>
      <button className="btn onboarding-restore" onClick={o.restore}>
        <ArchiveRestore size={16} /> {translate('Restaurer une sauvegarde')}
      </button>
      {o.kind && <PlaylistFormDialog kind={o.kind} onClose={o.close} />}
    </section>
  );
}

export { ModeChooser } from './ModeChooser';
