// The page "features": metadata services, online subtitles, Trakt, and two
// features still to come.
import { Film, Link2, Sparkles, Subtitles } from 'lucide-react';
import { SettingGroup, SettingRow, SwitchControl } from '../../components/controls';
import { store } from '../../store/store';
import { SettingChoiceField, SettingTextField, SwitchSetting } from './fields';
import { useSettingValue } from './useSetting';
import { useTraktLogin } from './useTraktLogin';

const TMDB_LANGUAGES = [
  { value: 'fr-FR', label: 'Français' },
  { value: 'en-US', label: 'English' },
  { value: 'es-ES', label: 'Español' },
  { value: 'de-DE', label: 'Deutsch' },
  { value: 'it-IT', label: 'Italiano' },
  { value: 'pt-PT', label: 'Português' },
  { value: 'ar-SA', label: 'العربية' },
];

export function FeaturesPage() {
  return (
    <>
      <SettingGroup title="Métadonnées" icon={<Film size={18} />}>
        <SettingRow
          title="Métadonnées TMDb"
          description="Enrichit les films et séries (affiches, synopsis, distribution, bandes-annonces) à l'aide de The Movie Database. Créez une clé API gratuite sur le site de TMDb (themoviedb.org) pour l'activer."
        >
          <SettingTextField path="metadata.tmdbApiKey" placeholder="Clé API TMDb (v3 ou jeton v4)" masked emptyIsNull />
          <SettingChoiceField path="metadata.tmdbLanguage" fallback="fr-FR" options={TMDB_LANGUAGES} label="Langue TMDb" />
        </SettingRow>
        <SwitchSetting
          path="tvmazeEnabled"
          fallback
          title="Informations sur le programme (TVMaze)"
          description="Affiche un bouton d'information dans l'EPG en direct pour ouvrir le panneau de détails de TVMaze avec des affiches, des genres et des classements. Aucune clé requise."
        />
      </SettingGroup>
      <SettingGroup title="Sous-titres en ligne" icon={<Subtitles size={18} />}>
        <SettingRow
          title="OpenSubtitles"
          description="Recherche et télécharge des sous-titres pour les films et les séries, avec la clé API d'un compte OpenSubtitles gratuit."
          stacked
        >
          <SettingTextField path="metadata.opensubtitlesApiKey" placeholder="Clé API OpenSubtitles" masked emptyIsNull />
          <SettingTextField path="metadata.opensubtitlesUsername" placeholder="Nom d'utilisateur (optionnel)" emptyIsNull />
          <SettingTextField path="metadata.opensubtitlesPassword" placeholder="Mot de passe (optionnel)" masked emptyIsNull />
        </SettingRow>
      </SettingGroup>
      <TraktSection />
      <SettingGroup title="Autres" icon={<Sparkles size={18} />}>
        <ComingSoon
          title="Passer l'intro et le récap"
          description="Affiche des boutons « Passer » pendant les épisodes à partir des horodatages communautaires d'IntroDB. (À venir)"
        />
        <ComingSoon title="Discord Rich Presence" description="Partage la chaîne en direct en cours avec Discord pendant la lecture. (À venir)" />
      </SettingGroup>
    </>
  );
}

function TraktSection() {
  const { pending, start } = useTraktLogin();
  const token = useSettingValue('metadata.traktAccessToken');
  const clientId = useSettingValue('metadata.traktClientId');
  const linked = typeof token === 'string' && token !== '';
  const description = linked
    ? 'Compte associé.'
    : pending
      ? `Entrez le code ${pending.userCode} sur ${pending.verificationUrl}`
      : 'Ouvre une page d\'autorisation Trakt.';

  const unlink = () =>
    void store.getState().setSettings((s) => ({ ...s, metadata: { ...s.metadata, traktAccessToken: null, traktRefreshToken: null } }));

  return (
    <SettingGroup title="Trakt" icon={<Link2 size={18} />}>
      <SwitchSetting
        path="metadata.traktScrobble"
        fallback={false}
        title="Scrobbling Trakt"
        description="Synchronisez la progression de lecture des films et des épisodes avec votre compte Trakt."
      />
      <SettingRow
        title="Application Trakt"
        description="Créez une application sur trakt.tv/oauth/applications avec l'adresse de redirection urn:ietf:wg:oauth:2.0:oob, puis collez son Client ID et son Secret."
        stacked
      >
        <SettingTextField path="metadata.traktClientId" placeholder="Client ID" emptyIsNull />
        <SettingTextField path="metadata.traktClientSecret" placeholder="Client Secret" masked emptyIsNull />
      </SettingRow>
      <SettingRow title="Associer votre compte Trakt" description={description}>
        {linked ? (
          <button className="btn" onClick={unlink}>
            Dissocier
          </button>
        ) : (
          <button className="btn btn-primary" disabled={typeof clientId !== 'string' || clientId === ''} onClick={() => void start()}>
            Associer un compte Trakt
          </button>
        )}
      </SettingRow>
      <SwitchSetting path="metadata.traktSyncWatchlist" fallback={false} title="Watchlist Trakt" description="Affiche votre watchlist dans les onglets Films et Séries." />
    </SettingGroup>
  );
}

function ComingSoon({ title, description }: { title: string; description: string }) {
  return (
    <SettingRow title={title} description={description}>
      <SwitchControl checked={false} label={title} onChange={() => store.getState().toast('Bientôt disponible', '', 'info')} />
    </SettingRow>
  );
}

